// Image objects: formats, raw frames, bitmaps and files, round trips through every format with
// independent decoders, refusal to overwrite, and hostile files.
#include "ImageTestSupport.h"
#include "video/tests/ConvertTestModel.h"

#include <bit>
#include <cmath>
#include <memory>
#include <sstream>

#include <sys/stat.h>

using namespace TarnTest;

namespace {

ImagePtr NewImage(unsigned char format) { return ImagePtr(Tarn::CreateImage(format)); }

// The frame loaded from a raw RGB24 frame.
ImagePtr FromFrame(const RgbFrame& frame, unsigned char format) {
    ImagePtr image = NewImage(format);
    EXPECT_EQ(image->LoadFromRawFrame(frame.bgr.data(), frame.bgr.size(),
                                      RawDesc(frame.width, frame.height, Tarn::ColorSpaceRgb24)),
              1);
    return image;
}

TEST(ImageObject, FormatCodes) {
    for (const int bad : {0, 1, 7, 255}) EXPECT_EQ(Tarn::CreateImage(static_cast<unsigned char>(bad)), nullptr) << bad;
    for (unsigned char format = 2; format <= 6; ++format) {
        ImagePtr image = NewImage(format);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetFormat(), format);
    }
    ImagePtr image = NewImage(Tarn::ImageFormatPng);
    EXPECT_EQ(image->SetFormat(9), 0);
    EXPECT_EQ(image->SetFormat(1), 0);
    EXPECT_EQ(image->GetFormat(), Tarn::ImageFormatPng);
    EXPECT_EQ(image->SetFormat(Tarn::ImageFormatGif), 1);
    EXPECT_EQ(image->GetFormat(), Tarn::ImageFormatGif);

    Tarn::Image* none = nullptr;
    Tarn::DestroyImage(none);
    EXPECT_EQ(none, nullptr);
    Tarn::Image* one = Tarn::CreateImage(Tarn::ImageFormatBmp);
    Tarn::DestroyImage(one);
    EXPECT_EQ(one, nullptr);
}

class Images : public ScratchDir {
protected:
    // Saving writes nothing and reports success: the image holds no picture.
    void ExpectNoPicture(const Tarn::Image& image) {
        EXPECT_EQ(image.SaveToFile(WPath("none.out")), Tarn::ResultSucceeded);
        EXPECT_FALSE(fs::exists(Path("none.out")));
        EXPECT_EQ(image.CreateBitmapHandle(), nullptr);
    }
};

TEST_F(Images, NewImageSavesNothing) {
    ImagePtr image = NewImage(Tarn::ImageFormatPng);
    ExpectNoPicture(*image);
}

TEST_F(Images, RawFrameRefusals) {
    ImagePtr image = NewImage(Tarn::ImageFormatBmp);
    const Bytes data(64 * 48 * 4, 0x80);
    using Tarn::VideoRawDesc;
    const struct {
        VideoRawDesc desc;
        std::size_t size;
    } cases[] = {
        {RawDesc(64, 48, 0x200002), data.size()},                      // RGB16 is not taken
        {RawDesc(64, 48, 0x12345), data.size()},                       // no colour space
        {RawDesc(0, 48, Tarn::ColorSpaceRgb24), data.size()},          // no width
        {RawDesc(64, -48, Tarn::ColorSpaceRgb24), data.size()},        // negative height
        {RawDesc(-64, 48, Tarn::ColorSpaceI420), data.size()},         // negative width
        {RawDesc(64, 48, Tarn::ColorSpaceRgb24), 0},                   // no bytes
        {RawDesc(64, 48, Tarn::ColorSpaceI420), 64 * 48 * 3 / 2 - 1},  // one byte short
        {RawDesc(64, 48, Tarn::ColorSpaceYv12), 64 * 48 * 3 / 2 - 1},
        {RawDesc(64, 48, Tarn::ColorSpaceYuyv), 64 * 48 * 2 - 1},
        {RawDesc(64, 48, Tarn::ColorSpaceRgb32), 64 * 48 * 4 - 1},
        {RawDesc(1 << 20, 1 << 20, Tarn::ColorSpaceRgb24), data.size()},  // beyond 32-bit sizes
    };
    for (const auto& c : cases) {
        // A held picture is released by the refused load.
        ASSERT_EQ(image->LoadFromRawFrame(data.data(), 12, RawDesc(2, 2, Tarn::ColorSpaceRgb24)), 1);
        EXPECT_EQ(image->LoadFromRawFrame(data.data(), c.size, c.desc), 0)
            << c.desc.Width << "x" << c.desc.Height << " " << std::hex << c.desc.ColorSpace << " " << c.size;
        ExpectNoPicture(*image);
    }
    EXPECT_EQ(image->LoadFromRawFrame(nullptr, 100, RawDesc(2, 2, Tarn::ColorSpaceRgb24)), 0);
    // Exactly the size needed is enough.
    for (const auto& [space, size] : std::vector<std::pair<unsigned, std::size_t>>{
             {Tarn::ColorSpaceI420, 64 * 48 * 3 / 2},
             {Tarn::ColorSpaceYv12, 64 * 48 * 3 / 2},
             {Tarn::ColorSpaceYuyv, 64 * 48 * 2},
             {Tarn::ColorSpaceRgb32, 64 * 48 * 4}}) {
        EXPECT_EQ(image->LoadFromRawFrame(data.data(), size, RawDesc(64, 48, space)), 1) << std::hex << space;
    }
}

// Every width gives a correct picture: rows are padded to the bitmap stride. RGB32 drops the
// fourth byte; a short RGB24 frame fills what it has and the rest is black.
TEST_F(Images, RawRgbFramesAtEveryWidth) {
    for (const int w : {1, 2, 3, 5, 37, 64}) {
        const RgbFrame frame = Noise(w, 7, static_cast<unsigned>(w));
        ImagePtr image = FromFrame(frame, Tarn::ImageFormatBmp);
        const RgbFrame held = Held(*image);
        EXPECT_EQ(held.bgr, frame.bgr) << "width " << w;

        Bytes rgb32(static_cast<std::size_t>(w) * 7 * 4);
        for (std::size_t i = 0; i < static_cast<std::size_t>(w) * 7; ++i) {
            std::copy_n(&frame.bgr[i * 3], 3, &rgb32[i * 4]);
            rgb32[i * 4 + 3] = static_cast<unsigned char>(i);
        }
        ASSERT_EQ(image->LoadFromRawFrame(rgb32.data(), rgb32.size(), RawDesc(w, 7, Tarn::ColorSpaceRgb32)), 1);
        EXPECT_EQ(Held(*image).bgr, frame.bgr) << "width " << w;

        const std::size_t part = frame.bgr.size() / 2 + 1;
        ASSERT_EQ(image->LoadFromRawFrame(frame.bgr.data(), part, RawDesc(w, 7, Tarn::ColorSpaceRgb24)), 1);
        Bytes expected(frame.bgr.size(), 0);
        std::copy_n(frame.bgr.begin(), part, expected.begin());
        EXPECT_EQ(Held(*image).bgr, expected) << "width " << w;
    }
}

// YUV frames come out as the colour equations give them (the video tests' pixel-by-pixel model),
// top row first, at widths whose RGB rows need padding too.
TEST_F(Images, RawYuvFrames) {
    for (const int w : {38, 64}) {
        const int h = 20;
        std::mt19937 random(static_cast<unsigned>(w));
        Bytes planar(static_cast<std::size_t>(w) * h * 3 / 2);
        for (auto& b : planar) b = static_cast<unsigned char>(random());
        Bytes packed(static_cast<std::size_t>(w) * h * 2);
        for (auto& b : packed) b = static_cast<unsigned char>(random());
        RgbFrame i420{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)}, yv12 = i420, yuyv = i420;
        ConvertModel::PlanarToRgb24(planar.data(), i420.bgr.data(), w, h, 0, true);
        ConvertModel::PlanarToRgb24(planar.data(), yv12.bgr.data(), w, h, 0, false);
        ConvertModel::YuyvToRgb24(packed.data(), yuyv.bgr.data(), w, h, 0);
        const struct {
            unsigned space;
            const Bytes& data;
            const RgbFrame& expected;
        } cases[] = {{Tarn::ColorSpaceI420, planar, i420},
                     {Tarn::ColorSpaceYv12, planar, yv12},
                     {Tarn::ColorSpaceYuyv, packed, yuyv}};
        for (const auto& c : cases) {
            ImagePtr image = NewImage(Tarn::ImageFormatPng);
            ASSERT_EQ(image->LoadFromRawFrame(c.data.data(), c.data.size(), RawDesc(w, h, c.space)), 1);
            EXPECT_EQ(Held(*image).bgr, c.expected.bgr) << std::hex << c.space << std::dec << " width " << w;
        }
    }
}

// A YUYV frame saved as PNG has the frame's first row on top.
TEST_F(Images, YuyvFrameTopRowFirst) {
    const int w = 640, h = 480;
    Bytes yuyv(static_cast<std::size_t>(w) * h * 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += 2) {
            unsigned char* p = &yuyv[(static_cast<std::size_t>(y) * w + x) * 2];
            const unsigned char luma = y == 0 ? 235 : 16;
            p[0] = p[2] = luma;
            p[1] = p[3] = 128;
        }
    }
    ImagePtr image = NewImage(Tarn::ImageFormatPng);
    ASSERT_EQ(image->LoadFromRawFrame(yuyv.data(), yuyv.size(), RawDesc(w, h, Tarn::ColorSpaceYuyv)), 1);
    ASSERT_EQ(image->SaveToFile(WPath("top.png")), Tarn::ResultSucceeded);
    const RgbFrame decoded = DecodeWithPil(Path("top.png"));
    ASSERT_EQ(decoded.height, h);
    EXPECT_GT(decoded.Pixel(0, 0)[1], 200);
    EXPECT_GT(decoded.Pixel(w - 1, 0)[1], 200);
    EXPECT_LT(decoded.Pixel(0, 1)[1], 40);
    EXPECT_LT(decoded.Pixel(0, h - 1)[1], 40);
}

struct RoundTrip {
    unsigned char format;
    int width, height;
    int picture;     // 0 noise, 1 gradient, 2 few colours
    int largest;     // largest difference allowed per channel
    double mean;     // mean difference allowed
};

void PrintTo(const RoundTrip& r, std::ostream* out) {
    static const char* kPictures[] = {"noise", "gradient", "few-colours"};
    *out << Extension(r.format) << " " << r.width << "x" << r.height << " " << kPictures[r.picture];
}

class ImageRoundTrip : public Images, public ::testing::WithParamInterface<RoundTrip> {};

// Raw frame -> save -> load -> bitmap -> GetDIBits, and the saved file through a decoder the
// library does not use for that format.
TEST_P(ImageRoundTrip, SavedFileDecodesToTheFrame) {
    const RoundTrip r = GetParam();
    std::string why;
    if (r.format == Tarn::ImageFormatGif && !PlatformWritesGif(&why)) GTEST_SKIP() << why;
    const RgbFrame frame = r.picture == 0   ? Noise(r.width, r.height, 99)
                           : r.picture == 1 ? Gradient(r.width, r.height)
                                            : FewColours(r.width, r.height);
    ImagePtr image = FromFrame(frame, r.format);
    const std::string name = std::string("picture.") + Extension(r.format);
    ASSERT_EQ(image->SaveToFile(WPath(name)), Tarn::ResultSucceeded);

    ImagePtr loaded = NewImage(Tarn::ImageFormatBmp);
    ASSERT_EQ(loaded->LoadFromFile(WPath(name)), 1);
    const RgbFrame held = Held(*loaded);
    const Difference ours = Compare(held, frame);
    EXPECT_LE(ours.largest, r.largest);
    EXPECT_LE(ours.mean, r.mean);

    // Saved again from the decoded picture (held in its own pixels, not the frame's rows), a
    // lossless format keeps it exactly.
    if (r.largest == 0) {
        ASSERT_EQ(loaded->SetFormat(r.format), 1);
        const std::string again = std::string("again.") + Extension(r.format);
        ASSERT_EQ(loaded->SaveToFile(WPath(again)), Tarn::ResultSucceeded);
        ImagePtr reloaded = NewImage(Tarn::ImageFormatBmp);
        ASSERT_EQ(reloaded->LoadFromFile(WPath(again)), 1);
        EXPECT_EQ(Held(*reloaded).bgr, frame.bgr);
    }

    RgbFrame independent;
    std::string pilFormat;
    if (r.format == Tarn::ImageFormatJpeg || r.format == Tarn::ImageFormatTiff) {
        independent = DecodeWithAvcodec(ReadFile(Path(name)), r.format == Tarn::ImageFormatJpeg);
        // PIL reads them as well (through the same libraries, so not counted as independent).
        DecodeWithPil(Path(name), &pilFormat);
        EXPECT_EQ(pilFormat, r.format == Tarn::ImageFormatJpeg ? "JPEG" : "TIFF");
    } else {
        independent = DecodeWithPil(Path(name), &pilFormat);
        EXPECT_EQ(pilFormat, r.format == Tarn::ImageFormatBmp ? "BMP" : r.format == Tarn::ImageFormatPng ? "PNG" : "GIF");
    }
    // JPEG chroma upsampling differs between decoders: a little more room.
    const int extra = r.format == Tarn::ImageFormatJpeg ? 16 : 0;
    const Difference theirs = Compare(independent, frame);
    EXPECT_LE(theirs.largest, r.largest + extra);
    EXPECT_LE(theirs.mean, r.mean + extra / 8.0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageRoundTrip,
    ::testing::Values(RoundTrip{Tarn::ImageFormatBmp, 37, 23, 0, 0, 0}, RoundTrip{Tarn::ImageFormatBmp, 64, 48, 0, 0, 0},
                      RoundTrip{Tarn::ImageFormatPng, 37, 23, 0, 0, 0}, RoundTrip{Tarn::ImageFormatPng, 320, 240, 1, 0, 0},
                      RoundTrip{Tarn::ImageFormatTiff, 37, 23, 0, 0, 0},
                      RoundTrip{Tarn::ImageFormatTiff, 320, 240, 1, 0, 0},
                      RoundTrip{Tarn::ImageFormatJpeg, 320, 240, 1, 24, 1.5},
                      RoundTrip{Tarn::ImageFormatJpeg, 37, 23, 1, 24, 1.5},
                      RoundTrip{Tarn::ImageFormatGif, 37, 23, 2, 0, 0}, RoundTrip{Tarn::ImageFormatGif, 320, 240, 2, 0, 0},
                      // Many colours: median cut keeps the error small.
                      RoundTrip{Tarn::ImageFormatGif, 320, 240, 1, 24, 5.0}));

// GIF colours are chosen for the picture: far closer than a fixed 3-3-2 palette would come.
TEST_F(Images, GifPaletteFitsThePicture) {
    // A smooth gradient, and a scene of four regions each shaded around its own colour.
    RgbFrame scene{160, 120, Bytes(160 * 120 * 3)};
    static const int kBase[4][3] = {{200, 150, 90}, {40, 140, 60}, {90, 90, 100}, {20, 60, 150}};
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const int* base = kBase[(x / 80) + 2 * (y / 60)];
            for (int c = 0; c < 3; ++c) {
                scene.bgr[(y * 160 + x) * 3 + c] = static_cast<unsigned char>(base[c] + (x % 80) / 3 - (y % 60) / 3 + c * ((x * y) % 7));
            }
        }
    }
    for (const RgbFrame& frame : {Gradient(320, 240), scene}) {
        ImagePtr image = FromFrame(frame, Tarn::ImageFormatGif);
        ASSERT_EQ(image->SaveToFile(WPath("q.gif")), Tarn::ResultSucceeded);
        const RgbFrame decoded = DecodeWithPil(Path("q.gif"));
        std::remove(Path("q.gif").c_str());
        RgbFrame cut = frame;  // B to 2 bits, G and R to 3, each level at its middle
        for (std::size_t i = 0; i < cut.bgr.size(); ++i) {
            const int bits = i % 3 == 0 ? 2 : 3;
            const int step = 256 >> bits;
            cut.bgr[i] = static_cast<unsigned char>(cut.bgr[i] / step * step + step / 2);
        }
        const double fixed = Compare(cut, frame).mean;
        const double ours = Compare(decoded, frame).mean;
        EXPECT_LT(ours, fixed * 0.7) << "ours " << ours << ", 3-3-2 " << fixed;
    }
}

// The saved bytes depend on the picture alone: in every format, an image that held a larger noisy
// picture before, and one saved twice, write what a fresh image writes (no stale or uninitialised
// bytes, no state kept between saves). A BMP is exactly its layout: the 54-byte header, then the rows
// bottom-up, each padded with zeros to four bytes.
TEST_F(Images, SavedBytesDependOnThePictureAlone) {
    const int w = 37, h = 23;  // rows of 111 bytes: one byte of padding
    const RgbFrame frame = Gradient(w, h);
    const RgbFrame noise = Noise(64, 48, 5);
    for (unsigned char format = 2; format <= 6; ++format) {
        if (format == Tarn::ImageFormatGif && !PlatformWritesGif()) continue;  // no GIF file to compare
        const std::string ext = Extension(format);
        ImagePtr fresh = FromFrame(frame, format);
        ASSERT_EQ(fresh->SaveToFile(WPath("fresh." + ext)), Tarn::ResultSucceeded);
        ASSERT_EQ(fresh->SaveToFile(WPath("again." + ext)), Tarn::ResultSucceeded);
        ImagePtr reused = FromFrame(noise, format);
        ASSERT_EQ(reused->SaveToFile(WPath("noise." + ext)), Tarn::ResultSucceeded);
        ASSERT_EQ(reused->LoadFromRawFrame(frame.bgr.data(), frame.bgr.size(), RawDesc(w, h, Tarn::ColorSpaceRgb24)), 1);
        ASSERT_EQ(reused->SaveToFile(WPath("reused." + ext)), Tarn::ResultSucceeded);
        const Bytes bytes = ReadFile(Path("fresh." + ext));
        EXPECT_EQ(ReadFile(Path("again." + ext)), bytes) << ext;
        EXPECT_EQ(ReadFile(Path("reused." + ext)), bytes) << ext;
        EXPECT_NE(ReadFile(Path("noise." + ext)), bytes) << ext;
    }

    const Bytes bmp = ReadFile(Path("fresh.bmp"));
    const std::size_t stride = 112;
    ASSERT_EQ(bmp.size(), 54 + stride * h);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), bmp.size());
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), static_cast<std::uint32_t>(w));
    EXPECT_EQ(Le32(bmp, 22), static_cast<std::uint32_t>(h));  // positive: bottom-up
    EXPECT_EQ(Le16(bmp, 26), 1);
    EXPECT_EQ(Le16(bmp, 28), 24);
    EXPECT_EQ(Le32(bmp, 30), 0u);  // BI_RGB
    for (int y = 0; y < h; ++y) {
        const auto row = bmp.begin() + static_cast<std::ptrdiff_t>(54 + stride * (h - 1 - y));
        EXPECT_TRUE(std::equal(row, row + w * 3, frame.Pixel(0, y))) << "row " << y;
        EXPECT_EQ(row[w * 3], 0) << "padding of row " << y;
    }
}

TEST_F(Images, NeverOverwrites) {
    ImagePtr image = FromFrame(Gradient(8, 8), Tarn::ImageFormatPng);
    WriteFile(Path("taken.png"), Bytes{'k', 'e', 'e', 'p'});
    EXPECT_EQ(image->SaveToFile(WPath("taken.png")), Tarn::ResultFileOpenFailed);
    EXPECT_EQ(ReadFile(Path("taken.png")), (Bytes{'k', 'e', 'e', 'p'}));

    std::size_t entries = 1;
#if !defined(_WIN32)  // (symbolic links need privileges on Windows)
    // A name that the existence check does not see as a file (a dangling link) is not followed
    // or replaced either: the file is created exclusively.
    fs::create_symlink(Path("target.png"), Path("link.png"));
    EXPECT_EQ(image->SaveToFile(WPath("link.png")), Tarn::ResultFileOpenFailed);
    EXPECT_FALSE(fs::exists(Path("target.png")));
    EXPECT_TRUE(fs::is_symlink(Path("link.png")));
    ++entries;
#endif

    // A file that cannot be created is a failure, and leaves nothing behind.
    EXPECT_EQ(image->SaveToFile(WPath("missing/x.png")), Tarn::ResultFailed);
    EXPECT_EQ(Entries().size(), entries);
}

// Bitmaps of 24 and 32 bits, and handles that cannot become pictures.
TEST_F(Images, LoadFromBitmap) {
    for (const unsigned bpp : {24u, 32u}) {
        const int w = 13, h = 6;
        const std::size_t stride = (w * bpp / 8 + 1) / 2 * 2;
        Bytes rows(stride * h, 0);
        RgbFrame expected{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)};
        std::mt19937 random(bpp);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const auto v = static_cast<unsigned char>(random());
                    rows[y * stride + x * (bpp / 8) + c] = v;
                    expected.bgr[(static_cast<std::size_t>(y) * w + x) * 3 + c] = v;
                }
                if (bpp == 32) rows[y * stride + x * 4 + 3] = 0;  // not alpha: the picture stays opaque
            }
        }
        HBITMAP bitmap = CreateBitmap(w, h, 1, bpp, rows.data());
        ImagePtr image = NewImage(Tarn::ImageFormatPng);
        ASSERT_EQ(image->LoadFromBitmap(bitmap), 1);
        DeleteObject(bitmap);  // the picture does not depend on the bitmap
        EXPECT_EQ(Held(*image).bgr, expected.bgr);
        ASSERT_EQ(image->SaveToFile(WPath("b" + std::to_string(bpp) + ".png")), Tarn::ResultSucceeded);
        EXPECT_EQ(DecodeWithPil(Path("b" + std::to_string(bpp) + ".png")).bgr, expected.bgr);

        // The deleted handle (and a null one) gives no picture, and the earlier one is gone.
        EXPECT_EQ(image->LoadFromBitmap(bitmap), 0);
        ExpectNoPicture(*image);
        EXPECT_EQ(image->LoadFromBitmap(nullptr), 0);
        ExpectNoPicture(*image);
    }
}

// Transparency: composed over white for a bitmap, one transparent entry in a GIF.
TEST_F(Images, TransparentPictures) {
    const std::string python = PilPython();
    ASSERT_FALSE(python.empty());
    const std::string script = Path("make.py");
    const std::string code =
        "import sys\nfrom PIL import Image\n"
        "im = Image.new('RGBA', (4, 2))\n"
        "im.putdata([(255,0,0,255),(0,255,0,0),(0,0,255,128),(10,20,30,255)]*2)\n"
        "im.save(sys.argv[1])\n";
    WriteFile(script, Bytes(code.begin(), code.end()));
    ASSERT_EQ(std::system((python + " '" + script + "' '" + Path("alpha.png") + "'").c_str()), 0);

    ImagePtr image = NewImage(Tarn::ImageFormatGif);
    ASSERT_EQ(image->LoadFromFile(WPath("alpha.png")), 1);
    const RgbFrame held = Held(*image);
    ASSERT_EQ(held.width, 4);
    const unsigned char expected[4][3] = {{0, 0, 255}, {255, 255, 255}, {255, 127, 127}, {30, 20, 10}};
    for (int x = 0; x < 4; ++x) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(held.Pixel(x, 1)[c], expected[x][c], 1) << x << " " << c;
    }
    // The GIF marks the fully transparent pixel as such.
    ASSERT_EQ(image->SaveToFile(WPath("alpha.gif")), Tarn::ResultSucceeded);
    const std::string check = Path("check.py");
    const std::string checkCode =
        "import sys\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGBA')\n"
        "sys.exit(0 if im.getpixel((1, 0))[3] == 0 and im.getpixel((0, 0)) == (255, 0, 0, 255) else 1)\n";
    WriteFile(check, Bytes(checkCode.begin(), checkCode.end()));
    EXPECT_EQ(std::system((python + " '" + check + "' '" + Path("alpha.gif") + "'").c_str()), 0);
}

// --- Hostile and broken files ---------------------------------------------------------------------

std::uint32_t Crc32(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Files of each format claiming 100000 x 100000 pixels (65535 x 65535 where 16 bits are all there is).
Bytes Huge(unsigned char format, const Bytes& valid) {
    Bytes b = valid;
    switch (format) {
        case Tarn::ImageFormatBmp:
            PutLe32(b, 18, 100000);
            PutLe32(b, 22, 100000);
            break;
        case Tarn::ImageFormatPng:  // IHDR at 8: length, type, width, height ... CRC
            PutBe32(b, 16, 100000);
            PutBe32(b, 20, 100000);
            PutBe32(b, 29, Crc32(&b[12], 17));
            break;
        case Tarn::ImageFormatGif:
            b[6] = b[7] = b[8] = b[9] = 0xFF;  // logical screen
            break;
        case Tarn::ImageFormatJpeg:
            for (std::size_t i = 2; i + 9 < b.size(); ++i) {
                if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
                    b[i + 5] = b[i + 6] = b[i + 7] = b[i + 8] = 0xFF;  // height and width
                    break;
                }
            }
            break;
        case Tarn::ImageFormatTiff: {
            // Width and length entries of the first directory, as 32-bit values.
            const std::uint32_t ifd = Le32(b, 4);
            const int entries = Le16(b, ifd);
            for (int e = 0; e < entries; ++e) {
                const std::size_t at = ifd + 2 + static_cast<std::size_t>(e) * 12;
                const int tag = Le16(b, at);
                if (tag == 256 || tag == 257) {
                    b[at + 2] = 4;  // LONG
                    b[at + 3] = 0;
                    PutLe32(b, at + 8, 100000);
                }
            }
            break;
        }
    }
    return b;
}

TEST_F(Images, HostileFilesAreRefused) {
    const RgbFrame frame = Noise(96, 64, 3);  // image data well past the headers
    std::vector<std::pair<std::string, Bytes>> files = {
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"bm-only", Bytes{'B', 'M'}},
        {"png-signature", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
    };
    for (unsigned char format = 2; format <= 6; ++format) {
        if (format == Tarn::ImageFormatGif && !PlatformWritesGif()) continue;  // no GIF file to damage
        ImagePtr image = FromFrame(frame, format);
        const std::string name = std::string("valid.") + Extension(format);
        ASSERT_EQ(image->SaveToFile(WPath(name)), Tarn::ResultSucceeded);
        const Bytes valid = ReadFile(Path(name));
        const std::string ext = Extension(format);
        files.push_back({ext + "-half", Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2))});
        files.push_back({ext + "-header", Bytes(valid.begin(), valid.begin() + std::min<std::ptrdiff_t>(40, valid.size()))});
        files.push_back({ext + "-huge", Huge(format, valid)});
        if (format == Tarn::ImageFormatPng) {
            // One flipped bit in the image data: the chunk's CRC no longer matches.
            Bytes bad = valid;
            for (std::size_t i = 8; i + 8 < bad.size(); i += 12 + ((bad[i] << 24) | (bad[i + 1] << 16) | (bad[i + 2] << 8) | bad[i + 3])) {
                if (std::equal(bad.begin() + i + 4, bad.begin() + i + 8, "IDAT")) {
                    bad[i + 8 + 3] ^= 0x10;
                    break;
                }
            }
            files.push_back({"png-crc", bad});
        }
    }
    ImagePtr image = NewImage(Tarn::ImageFormatBmp);
    for (const auto& [name, data] : files) {
        WriteFile(Path(name), data);
        ASSERT_EQ(image->LoadFromFile(WPath("valid.bmp")), 1);  // a picture to lose
        EXPECT_EQ(image->LoadFromFile(WPath(name)), 0) << name;
        ExpectNoPicture(*image);
    }
    EXPECT_EQ(image->LoadFromFile(WPath("does-not-exist.png")), 0);
    EXPECT_EQ(image->LoadFromFile(Tarn::Utf8ToWide(dir_.string())), 0);  // a directory
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);                  // no writer: must not wait
    EXPECT_EQ(image->LoadFromFile(WPath("fifo")), 0);
    ExpectNoPicture(*image);
#endif
}

}  // namespace

namespace {

// Damaged copies of valid files (bytes changed, runs cut out, ends cut off) load or are refused,
// never crash or read out of bounds (run under the sanitizers); a loaded one is a whole picture.
TEST_F(Images, DamagedFilesLoadOrAreRefused) {
    const RgbFrame frame = Gradient(24, 16);
    std::mt19937 random(2024);
    for (unsigned char format = 2; format <= 6; ++format) {
        if (format == Tarn::ImageFormatGif && !PlatformWritesGif()) continue;  // no GIF file to damage
        ImagePtr image = FromFrame(frame, format);
        const std::string name = std::string("valid.") + Extension(format);
        ASSERT_EQ(image->SaveToFile(WPath(name)), Tarn::ResultSucceeded);
        const Bytes valid = ReadFile(Path(name));
        ImagePtr loader = NewImage(Tarn::ImageFormatBmp);
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = valid;
            switch (round % 3) {
                case 0:
                    for (int k = 0; k < 1 + round % 8; ++k) damaged[random() % damaged.size()] = static_cast<unsigned char>(random());
                    break;
                case 1: {
                    const std::size_t at = random() % damaged.size();
                    damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at),
                                  damaged.begin() + static_cast<std::ptrdiff_t>(std::min(damaged.size(), at + 1 + random() % 64)));
                    break;
                }
                default: damaged.resize(random() % damaged.size()); break;
            }
            WriteFile(Path("damaged"), damaged);
            if (loader->LoadFromFile(WPath("damaged")) == 1) {
                HBITMAP bitmap = loader->CreateBitmapHandle();
                EXPECT_NE(bitmap, nullptr);
                BITMAP record{};
                EXPECT_NE(GetObjectW(bitmap, sizeof record, &record), 0);
                EXPECT_GT(record.bmWidth, 0);
                DeleteObject(bitmap);
            } else {
                ExpectNoPicture(*loader);
            }
        }
    }
}

}  // namespace

namespace {

// Files written by another program (PIL) in the kinds each format offers decode as PIL decodes
// them; transparency composed over white on both sides.
TEST_F(Images, DecodesFilesOfOtherWriters) {
    const std::string python = PilPython();
    ASSERT_FALSE(python.empty());
    const std::string code = R"(import sys, os
from PIL import Image
d = sys.argv[1]
w, h = 29, 17
rgb = Image.new('RGB', (w, h))
rgb.putdata([((x * 9) % 256, (y * 15) % 256, (x * y) % 256) for y in range(h) for x in range(w)])
rgba = rgb.copy()
rgba.putalpha(Image.new('L', (w, h)))
rgba.putdata([(r, g, b, (x * 40) % 256) for (r, g, b), x in zip(rgb.getdata(), [i % w for i in range(w * h)])])
pal = rgb.quantize(16)
gray = rgb.convert('L')
files = {
  'rgb.bmp': (rgb, {}), 'pal.bmp': (pal, {}), 'mono.bmp': (rgb.convert('1'), {}), 'gray.bmp': (gray, {}),
  'rgb.png': (rgb, {}), 'rgba.png': (rgba, {}), 'gray.png': (gray, {}), 'la.png': (rgba.convert('LA'), {}),
  'pal.png': (pal, {}), 'paltrns.png': (pal, {'transparency': 3}), 'mono.png': (rgb.convert('1'), {}),
  'gray16.png': (gray.convert('I').point(lambda v: v * 257), {}),
  'gray.jpg': (gray, {'quality': 95}), 'prog.jpg': (rgb, {'progressive': True, 'quality': 90}),
  'full.jpg': (rgb, {'subsampling': 0, 'quality': 95}),
  'raw.tif': (rgb, {}), 'lzw.tif': (rgb, {'compression': 'tiff_lzw'}), 'zip.tif': (rgb, {'compression': 'tiff_adobe_deflate'}),
  'pack.tif': (rgb, {'compression': 'packbits'}), 'rgba.tif': (rgba, {'compression': 'tiff_lzw'}),
  'pal.tif': (pal, {}), 'gray.tif': (gray, {'compression': 'tiff_lzw'}), 'mono.tif': (rgb.convert('1'), {}),
  'cmyk.tif': (rgb.convert('CMYK'), {}),
  'pal.gif': (pal, {}), 'flat.gif': (pal, {'interlace': False}), 'trns.gif': (pal, {'transparency': 3}),
  'gray.gif': (gray, {}),
}
for name, (im, opts) in files.items():
    im.save(os.path.join(d, name), **opts)
    ref = Image.open(os.path.join(d, name))
    if ref.mode.startswith('I'):  # 16-bit grey: PIL clips where a reader keeps the high byte
        ref = ref.point(lambda v: v * (1 / 256)).convert('L')
    ref = ref.convert('RGBA') if ref.mode != 'CMYK' else ref.convert('RGB').convert('RGBA')
    white = Image.new('RGBA', ref.size, (255, 255, 255, 255))
    out = Image.alpha_composite(white, ref).convert('RGB')
    r, g, b = out.split()
    open(os.path.join(d, name + '.ref'), 'wb').write(Image.merge('RGB', (b, g, r)).tobytes())
print(' '.join(files))
)";
    WriteFile(Path("make.py"), Bytes(code.begin(), code.end()));
    const std::string list = Path("list.txt");
    ASSERT_EQ(std::system((python + " '" + Path("make.py") + "' '" + dir_.string() + "' > '" + list + "'").c_str()), 0);
    const Bytes names = ReadFile(list);
    std::istringstream in(std::string(names.begin(), names.end()));
    int count = 0;
    for (std::string name; in >> name; ++count) {
        ImagePtr image = NewImage(Tarn::ImageFormatBmp);
        ASSERT_EQ(image->LoadFromFile(WPath(name)), 1) << name;
        const RgbFrame held = Held(*image);
        const RgbFrame expected{29, 17, ReadFile(Path(name + ".ref"))};
        const Difference d = Compare(held, expected);
        // Transparency is rounded in its own way by each side; the JPEG decoders are one library.
        // libtiff hands alpha out premultiplied, which costs a little more.
        const int allowed = name == "rgba.tif" ? 2 : (name == "rgba.png" || name == "la.png") ? 1 : 0;
        EXPECT_LE(d.largest, allowed + (name.find(".jpg") != std::string::npos ? 2 : 0)) << name;
    }
    EXPECT_EQ(count, 28);
}

// Indexed BMP files written by hand: 1, 4 and 8 bits, a full colour table (biClrUsed 0) or a short
// one, bottom-up and top-down rows, and the OS/2 header with three-byte table entries.
TEST_F(Images, DecodesIndexedBmp) {
    const struct Layout {
        int bits;
        int colours;  // table entries written; 0: all 2^bits, biClrUsed 0
        bool topDown;
        bool core;  // 12-byte header
    } layouts[] = {
        {1, 0, false, false}, {4, 0, false, false}, {8, 0, false, false}, {8, 0, true, false},
        {4, 5, false, false}, {8, 20, true, false}, {1, 2, true, false},  {8, 0, false, true},
        {4, 0, false, true},
    };
    const int w = 13, h = 3;  // rows padded at every depth
    for (const Layout& l : layouts) {
        const int entries = l.colours != 0 ? l.colours : 1 << l.bits;
        const std::size_t headerSize = l.core ? 12 : 40, entrySize = l.core ? 3 : 4;
        const std::size_t off = 14 + headerSize + entrySize * static_cast<std::size_t>(entries);
        const std::size_t stride = (static_cast<std::size_t>(w) * l.bits + 31) / 32 * 4;
        Bytes file(off + stride * h, 0);
        file[0] = 'B';
        file[1] = 'M';
        PutLe32(file, 2, static_cast<std::uint32_t>(file.size()));
        PutLe32(file, 10, static_cast<std::uint32_t>(off));
        PutLe32(file, 14, static_cast<std::uint32_t>(headerSize));
        if (l.core) {
            file[18] = w;
            file[20] = h;
            file[22] = 1;
            file[24] = static_cast<unsigned char>(l.bits);
        } else {
            PutLe32(file, 18, w);
            PutLe32(file, 22, static_cast<std::uint32_t>(l.topDown ? -h : h));
            file[26] = 1;
            file[28] = static_cast<unsigned char>(l.bits);
            PutLe32(file, 46, static_cast<std::uint32_t>(l.colours));
        }
        for (int i = 0; i < entries; ++i) {
            unsigned char* e = &file[14 + headerSize + entrySize * static_cast<std::size_t>(i)];
            e[0] = static_cast<unsigned char>(i * 7 + 3);  // B, G, R
            e[1] = static_cast<unsigned char>(255 - i * 5);
            e[2] = static_cast<unsigned char>(i * 13);
        }
        RgbFrame expected{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)};
        for (int y = 0; y < h; ++y) {
            const std::size_t row = off + stride * static_cast<std::size_t>(l.topDown ? y : h - 1 - y);
            for (int x = 0; x < w; ++x) {
                const int index = (x * 3 + y * 5) % entries;
                const int bit = x * l.bits;  // first bit of the pixel, the high bit of a byte first
                file[row + bit / 8] |= static_cast<unsigned char>(index << (8 - l.bits - bit % 8));
                std::copy_n(&file[14 + headerSize + entrySize * static_cast<std::size_t>(index)], 3,
                            &expected.bgr[(static_cast<std::size_t>(y) * w + x) * 3]);
            }
        }
        WriteFile(Path("indexed.bmp"), file);
        ImagePtr image = NewImage(Tarn::ImageFormatPng);
        const std::string what = std::to_string(l.bits) + " bits, " + std::to_string(l.colours) + " colours" +
                                 (l.topDown ? ", top-down" : "") + (l.core ? ", OS/2 header" : "");
        ASSERT_EQ(image->LoadFromFile(WPath("indexed.bmp")), 1) << what;
        EXPECT_EQ(Held(*image).bgr, expected.bgr) << what;
    }
}

// BMP files with 16-bit pixels (and 32-bit ones with bit fields), written by hand: each channel
// value v of n bits is scaled to the nearest of 0..255, v * 255 / (2^n - 1) rounded (a 5-bit 16 is
// 132 where truncation would give 131, a 6-bit 32 is 130, not 129).
TEST_F(Images, DecodesSixteenBitBmp) {
    const struct Layout {
        int bits;               // bits per pixel
        bool fields;            // masks after the header (BI_BITFIELDS), else BI_RGB's 5-5-5
        std::uint32_t mask[3];  // red, green, blue
    } layouts[] = {
        {16, false, {0x7C00, 0x03E0, 0x001F}},
        {16, true, {0xF800, 0x07E0, 0x001F}},
        {16, true, {0x0F00, 0x00F0, 0x000F}},
        {32, true, {0x3FF00000, 0x000FFC00, 0x000003FF}},
    };
    for (const Layout& l : layouts) {
        // One pixel per value of the widest channel, each channel counting through its own range.
        std::uint32_t largest = 0;
        for (const std::uint32_t m : l.mask) largest = std::max(largest, m >> std::countr_zero(m));
        const int width = static_cast<int>(largest) + 1, height = 2;
        const std::size_t stride = (static_cast<std::size_t>(width) * (l.bits / 8) + 3) / 4 * 4;
        const std::size_t off = 14 + 40 + (l.fields ? 12 : 0);
        Bytes file(off + stride * height, 0);
        file[0] = 'B';
        file[1] = 'M';
        PutLe32(file, 2, static_cast<std::uint32_t>(file.size()));
        PutLe32(file, 10, static_cast<std::uint32_t>(off));
        PutLe32(file, 14, 40);
        PutLe32(file, 18, static_cast<std::uint32_t>(width));
        PutLe32(file, 22, static_cast<std::uint32_t>(height));  // bottom-up
        file[26] = 1;
        file[28] = static_cast<unsigned char>(l.bits);
        PutLe32(file, 30, l.fields ? 3 : 0);
        for (int c = 0; c < 3 && l.fields; ++c) PutLe32(file, 54 + 4 * c, l.mask[c]);
        RgbFrame expected{width, height, Bytes(static_cast<std::size_t>(width) * height * 3)};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel = 0;
                for (int c = 0; c < 3; ++c) {
                    const int shift = std::countr_zero(l.mask[c]);
                    const std::uint32_t max = l.mask[c] >> shift;
                    // The top row counts up, the bottom row down; blue runs against red.
                    const std::uint32_t v = (y == 0) == (c != 2) ? static_cast<std::uint32_t>(x) % (max + 1)
                                                                 : max - static_cast<std::uint32_t>(x) % (max + 1);
                    pixel |= v << shift;
                    expected.bgr[(static_cast<std::size_t>(y) * width + x) * 3 + (2 - c)] =
                        static_cast<unsigned char>(std::lround(v * 255.0 / max));
                }
                unsigned char* p = &file[off + static_cast<std::size_t>(height - 1 - y) * stride + x * (l.bits / 8)];
                for (int k = 0; k < l.bits / 8; ++k) p[k] = static_cast<unsigned char>(pixel >> (8 * k));
            }
        }
        WriteFile(Path("fields.bmp"), file);
        ImagePtr image = NewImage(Tarn::ImageFormatPng);
        ASSERT_EQ(image->LoadFromFile(WPath("fields.bmp")), 1) << l.bits << " bits, mask " << std::hex << l.mask[0];
        const RgbFrame held = Held(*image);
        ASSERT_EQ(held.width, width);
        ASSERT_EQ(held.height, height);
        const auto wrong = std::mismatch(held.bgr.begin(), held.bgr.end(), expected.bgr.begin());
        if (wrong.first != held.bgr.end()) {
            const std::size_t i = static_cast<std::size_t>(wrong.first - held.bgr.begin());
            ADD_FAILURE() << l.bits << " bits, mask " << std::hex << l.mask[0] << std::dec << ": pixel "
                          << i / 3 % width << " of row " << i / 3 / width << ", byte " << "BGR"[i % 3] << " is "
                          << int{*wrong.first} << ", expected " << int{*wrong.second};
        }
    }
}

}  // namespace
