// Files that claim more work than they carry: the decoders stop where the picture ends, refuse
// what the file cannot hold, and refuse data lost to truncation. Each case is either refused or
// decodes to its right picture; where a decoder that read on would fail, the right picture shows
// that it stopped.
#include "CraftedFiles.h"
#include "ImageTestSupport.h"

#include <functional>
#include <memory>

using namespace TarnTest;
namespace C = TarnTest::Crafted;

namespace {

class HostileImages : public ScratchDir {
protected:
    void SetUp() override {
#if defined(_WIN32)
        GTEST_SKIP() << "these bounds are the library's own decoders'; on Windows the system's decoder decides";
#endif
        ScratchDir::SetUp();
    }
};

// What a case must give: a refusal, or a picture of this size whose pixels pass the check.
struct Expected {
    bool loads = false;
    int width = 0, height = 0;
    std::function<void(const RgbFrame&)> check;
};

struct Case {
    std::string name;
    std::function<C::Bytes()> make;
    Expected expected;
};

Expected Refused() { return {}; }
Expected Uniform(int width, int height, int b, int g, int r) {
    return {true, width, height, [=](const RgbFrame& f) {
                int wrong = 0;
                for (int y = 0; y < f.height; ++y)
                    for (int x = 0; x < f.width; ++x) {
                        const unsigned char* p = f.Pixel(x, y);
                        wrong += p[0] != b || p[1] != g || p[2] != r;
                    }
                EXPECT_EQ(wrong, 0);
            }};
}

// A small RGB picture with a different colour in every pixel, packed R, G, B.
C::Bytes TestRgb(int width, int height) {
    C::Bytes rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rgb.push_back(static_cast<unsigned char>(x * 17 + y));
            rgb.push_back(static_cast<unsigned char>(y * 23 + 7));
            rgb.push_back(static_cast<unsigned char>(x * y * 3 + 50));
        }
    return rgb;
}

Expected SameAs(int width, int height, C::Bytes rgb) {
    return {true, width, height, [=](const RgbFrame& f) {
                int wrong = 0;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const unsigned char* p = f.Pixel(x, y);
                        const unsigned char* q = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
                        wrong += p[0] != q[2] || p[1] != q[1] || p[2] != q[0];
                    }
                EXPECT_EQ(wrong, 0);
            }};
}

// A PNG of the picture in one image-data chunk, and whatever follows it.
C::Bytes Png(int width, int height, bool interlaced, const C::Bytes& zlibTail = {}, bool goodCrc = true,
             const C::Bytes& after = {}) {
    const C::Bytes rgb = TestRgb(width, height);
    const C::Bytes raw = C::PngRawRows(width, height, rgb, interlaced);
    C::Bytes z;
    if (zlibTail.empty()) {
        z = C::Zlib(raw);
    } else {
        // The image data, then surplus compressed data in further blocks of the same stream.
        z = {0x78, 0x01};
        C::Append(z, C::StoredBlocks(raw, false));
        C::Append(z, C::StoredBlocks(zlibTail, true));
        C::Bytes all = raw;
        C::Append(all, zlibTail);
        C::Be32(z, C::Adler32(all));
    }
    C::Bytes f = C::PngHeader(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 8, 2, interlaced);
    C::PngChunk(f, "IDAT", z, goodCrc);
    if (after.empty()) {
        C::PngChunk(f, "IEND", {});
    } else {
        C::Append(f, after);
    }
    return f;
}

// Chunks that must never be reached: bad CRCs, then a chunk longer than the file.
C::Bytes Junk(std::size_t bytes) {
    C::Bytes after;
    C::PngChunk(after, "IDAT", C::Bytes(bytes, 0x55), false);
    C::PngChunk(after, "tEXt", C::Bytes(1000, 'x'), false);
    C::Be32(after, 0x7FFFFFF0);
    after.insert(after.end(), {'z', 'z', 'z', 'z'});
    return after;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // JPEG: scans, truncation, declared size.
    cases.push_back({"jpeg-10000-scans", [] { return C::ProgressiveJpeg(64, 64, 10000); }, Refused()});
    cases.push_back({"jpeg-501-scans", [] { return C::ProgressiveJpeg(16, 16, 501); }, Refused()});
    cases.push_back({"jpeg-500-scans", [] { return C::ProgressiveJpeg(16, 16, 500); }, Uniform(16, 16, 128, 128, 128)});
    // A larger picture: its scans may pass over each block 64 times on the average, and a
    // million visits more.
    cases.push_back({"jpeg-1024x1024-128-scans", [] { return C::ProgressiveJpeg(1024, 1024, 128); },
                     Uniform(1024, 1024, 128, 128, 128)});
    cases.push_back({"jpeg-1024x1024-129-scans", [] { return C::ProgressiveJpeg(1024, 1024, 129); }, Refused()});
    cases.push_back({"jpeg-progressive-10-scans", [] { return C::ProgressiveJpeg(40, 24, 10); },
                     Uniform(40, 24, 128, 128, 128)});
    cases.push_back({"jpeg-sequential", [] {
                         C::Bytes f = C::JpegHead(40, 24, false);
                         C::JpegScan(f, 0, 63, 2 * 5 * 3);
                         C::JpegEnd(f);
                         return f;
                     },
                     Uniform(40, 24, 128, 128, 128)});
    cases.push_back({"jpeg-sequential-short-data-then-eoi", [] {
                         C::Bytes f = C::JpegHead(40, 24, false);
                         C::JpegScan(f, 0, 63, 2 * 5 * 3 - 9);  // the last blocks' bits are missing
                         C::JpegEnd(f);
                         return f;
                     },
                     Refused()});
    cases.push_back({"jpeg-progressive-short-dc-then-eoi", [] {
                         C::Bytes f = C::JpegHead(64, 64, true);
                         C::JpegScan(f, 0, 0, 64 - 16);
                         C::JpegEnd(f);
                         return f;
                     },
                     Refused()});
    cases.push_back({"jpeg-declares-8192x8192", [] {
                         C::Bytes f = C::JpegHead(8192, 8192, false);
                         C::JpegScan(f, 0, 63, 4096);
                         C::JpegEnd(f);
                         return f;
                     },
                     Refused()});
    // GIF: images larger than the screen, or outside it.
    cases.push_back({"gif-1x1-screen-65535x65535-image", [] {
                         // Only the first row's data is in the file: decoding must stop after it.
                         C::Bytes f = C::GifHead(1, 1, {0, 0, 65535, 65535, false});
                         C::GifPixels(f, std::vector<int>(65535, 2), false);
                         f.push_back(0x3B);
                         return f;
                     },
                     Uniform(1, 1, 90, 180, 70)});
    cases.push_back({"gif-interlaced-image-below-screen-cut", [] {
                         // 3 visible rows of a 16-row interlaced image: the last of them in file
                         // order is row 1, the first of pass 4; the rows after it are not in the file.
                         C::Bytes f = C::GifHead(4, 3, {0, 0, 4, 16, true});
                         std::vector<int> pixels;
                         for (int row : {0, 8, 4, 12, 2, 6, 10, 14, 1}) pixels.insert(pixels.end(), 4, row < 3 ? 1 : 3);
                         C::GifPixels(f, pixels, false);
                         f.push_back(0x3B);
                         return f;
                     },
                     Uniform(4, 3, 60, 40, 200)});
    cases.push_back({"gif-image-right-of-screen", [] {
                         C::Bytes f = C::GifHead(8, 8, {8, 0, 4, 4, false});
                         C::GifPixels(f, std::vector<int>(16, 1), true);
                         return f;
                     },
                     Refused()});
    cases.push_back({"gif-image-below-screen", [] {
                         C::Bytes f = C::GifHead(8, 8, {0, 9, 4, 4, false});
                         C::GifPixels(f, std::vector<int>(16, 1), true);
                         return f;
                     },
                     Refused()});
    cases.push_back({"gif-tall-screen-wide-image", [] {
                         // Every row is visible in one column: the decoding would far exceed the picture.
                         C::Bytes f = C::GifHead(1, 4096, {0, 0, 65535, 4096, false});
                         C::GifPixels(f, std::vector<int>(4096, 1), true);
                         return f;
                     },
                     Refused()});
    cases.push_back({"gif-declares-8000x8000", [] {
                         C::Bytes f = C::GifHead(8000, 8000, {0, 0, 8000, 8000, false});
                         C::GifPixels(f, std::vector<int>(64, 1), true);
                         return f;
                     },
                     Refused()});
    // PNG: surplus data after the last row is never read; image data the file cannot hold.
    cases.push_back({"png-plain", [] { return Png(13, 7, false); }, SameAs(13, 7, TestRgb(13, 7))});
    cases.push_back({"png-interlaced", [] { return Png(13, 7, true); }, SameAs(13, 7, TestRgb(13, 7))});
    cases.push_back({"png-interlaced-1x1", [] { return Png(1, 1, true); }, SameAs(1, 1, TestRgb(1, 1))});
    cases.push_back({"png-interlaced-5x1", [] { return Png(5, 1, true); }, SameAs(5, 1, TestRgb(5, 1))});
    cases.push_back({"png-surplus-compressed-data-bad-crc", [] {
                         // 4 MB more in the same stream, and a chunk CRC only reading to its end would check.
                         return Png(13, 7, false, C::Bytes(4 << 20, 0xAA), false);
                     },
                     SameAs(13, 7, TestRgb(13, 7))});
    cases.push_back({"png-interlaced-surplus-compressed-data-bad-crc",
                     [] { return Png(13, 7, true, C::Bytes(1 << 20, 0xAA), false); }, SameAs(13, 7, TestRgb(13, 7))});
    cases.push_back({"png-surplus-chunks", [] { return Png(13, 7, false, {}, true, Junk(4 << 20)); },
                     SameAs(13, 7, TestRgb(13, 7))});
    cases.push_back({"png-rows-missing", [] {
                         C::Bytes raw = C::PngRawRows(13, 7, TestRgb(13, 7), false);
                         raw.erase(raw.end() - 40, raw.end());
                         C::Bytes f = C::PngHeader(13, 7, 8, 2, false);
                         C::PngChunk(f, "IDAT", C::Zlib(raw));
                         C::PngChunk(f, "IEND", {});
                         return f;
                     },
                     Refused()});
    cases.push_back({"png-declares-8192x8192", [] {
                         C::Bytes f = C::PngHeader(8192, 8192, 8, 6, false);
                         C::PngChunk(f, "IDAT", C::Zlib(C::Bytes(4096, 0)));
                         C::PngChunk(f, "IEND", {});
                         return f;
                     },
                     Refused()});
    // BMP and TIFF: uncompressed pixels the file does not hold.
    cases.push_back({"bmp-declares-4096x4096", [] { return C::BmpFile(4096, 4096, 24, 0, {}, C::Bytes(300, 7)); },
                     Refused()});
    cases.push_back({"tiff-grey", [] { return C::GreyTiff(4, 2, {0, 50, 100, 150, 200, 250, 30, 60}); },
                     {true, 4, 2, [](const RgbFrame& f) {
                          const int expected[] = {0, 50, 100, 150, 200, 250, 30, 60};
                          for (int i = 0; i < 8; ++i) EXPECT_EQ(f.Pixel(i % 4, i / 4)[1], expected[i]) << i;
                      }}});
    cases.push_back({"tiff-declares-4096x4096", [] {
                         C::Bytes f = C::GreyTiff(4096, 4096, C::Bytes(100, 9));
                         return f;
                     },
                     Refused()});
    return cases;
}

TEST_F(HostileImages, RefusedOrRightPicture) {
    ImagePtr image(Tarn::CreateImage(Tarn::ImageFormatPng));
    ASSERT_NE(image, nullptr);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(c.name), c.make());
        const int loaded = image->LoadFromFile(WPath(c.name));
        EXPECT_EQ(loaded, c.expected.loads ? 1 : 0);
        HBITMAP bitmap = image->CreateBitmapHandle();
        if (!c.expected.loads || loaded != 1) {
            EXPECT_EQ(bitmap, nullptr);  // a refusal leaves no picture
            if (bitmap != nullptr) DeleteObject(bitmap);
            continue;
        }
        ASSERT_NE(bitmap, nullptr);
        const RgbFrame frame = FrameOfBitmap(bitmap);
        DeleteObject(bitmap);
        ASSERT_EQ(frame.width, c.expected.width);
        ASSERT_EQ(frame.height, c.expected.height);
        c.expected.check(frame);
        std::remove(Path(c.name).c_str());
    }
}

// A JPEG of the library's own, cut off in its image data and closed with an end-of-image marker,
// is refused wherever the cut falls; the whole file loads.
TEST_F(HostileImages, CutOffJpegEndingInEoiIsRefused) {
    ImagePtr image(Tarn::CreateImage(Tarn::ImageFormatJpeg));
    const RgbFrame frame = Noise(64, 48, 9);
    ASSERT_EQ(image->LoadFromRawFrame(frame.bgr.data(), frame.bgr.size(), RawDesc(64, 48, Tarn::ColorSpaceRgb24)), 1);
    ASSERT_EQ(image->SaveToFile(WPath("whole.jpg")), Tarn::ResultSucceeded);
    const Bytes whole = ReadFile(Path("whole.jpg"));
    ASSERT_GT(whole.size(), 1000u);
    ASSERT_EQ(image->LoadFromFile(WPath("whole.jpg")), 1);
    // The image data starts after the start-of-scan segment.
    std::size_t sos = 0;
    for (std::size_t i = 2; i + 3 < whole.size(); ++i) {
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA) {
            sos = i + 2 + ((whole[i + 2] << 8) | whole[i + 3]);
            break;
        }
    }
    ASSERT_GT(sos, 0u);
    for (const double at : {0.0, 0.1, 0.5, 0.9, 0.99}) {
        SCOPED_TRACE(at);
        const std::size_t cut = sos + static_cast<std::size_t>(at * static_cast<double>(whole.size() - 2 - sos));
        Bytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        if (!file.empty() && file.back() == 0xFF) file.pop_back();  // no half marker
        file.insert(file.end(), {0xFF, 0xD9});
        WriteFile(Path("cut.jpg"), file);
        EXPECT_EQ(image->LoadFromFile(WPath("cut.jpg")), 0);
    }
}

}  // namespace
