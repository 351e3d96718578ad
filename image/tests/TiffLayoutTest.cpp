// TIFF files of the layouts other writers make (PIL here): plain 8-bit R, G, B (and straight alpha)
// strips of every compression and strip height, and the layouts that take libtiff's general reader
// (tiles, palettes, grey, 16 bits). Each loads to exactly the pixels written.
#include "ImageTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using TarnTest::Bytes;
using TarnTest::RgbFrame;

class TiffLayouts : public TarnTest::ScratchDir {};

TEST_F(TiffLayouts, LoadExactly) {
    const std::string python = TarnTest::PilPython();
    ASSERT_FALSE(python.empty());
    constexpr int kWidth = 37, kHeight = 29;
    // Pixel (x, y) of the RGBA picture the script writes: R, G, B, A.
    auto rgba = [](int x, int y) {
        return std::vector<int>{(x * 7 + y * 3) % 256, (x * 11 + 40) % 256, (y * 13 + x) % 256, (x * 17 + y * 5) % 256};
    };
    struct Case {
        const char* name;
        const char* save;  // Python expression saving im (RGBA) to path p
        bool alpha;        // the file keeps the alpha channel
        bool grey;         // the file keeps only the grey level PIL computes
    };
    const Case cases[] = {
        {"rgb raw", "im.convert('RGB').save(p, compression='raw')", false, false},
        {"rgb lzw", "im.convert('RGB').save(p, compression='tiff_lzw')", false, false},
        {"rgb deflate, 5 rows a strip", "im.convert('RGB').save(p, compression='tiff_adobe_deflate', rowsperstrip=5)",
         false, false},
        {"rgb packbits, 1 row a strip", "im.convert('RGB').save(p, compression='packbits', rowsperstrip=1)", false,
         false},
        // Horizontal prediction (tag 317), undone by the library itself for R, G, B strips.
        {"rgb lzw, predicted", "im.convert('RGB').save(p, compression='tiff_lzw', tiffinfo={317: 2})", false, false},
        {"rgb deflate, predicted", "im.convert('RGB').save(p, compression='tiff_adobe_deflate', tiffinfo={317: 2})",
         false, false},
        {"rgba lzw, predicted", "im.save(p, compression='tiff_lzw', tiffinfo={317: 2})", true, false},
        {"rgba lzw", "im.save(p, compression='tiff_lzw')", true, false},
        {"rgba raw, 4 rows a strip", "im.save(p, compression='raw', rowsperstrip=4)", true, false},
        {"rgb tiles", "im.convert('RGB').save(p, tiffinfo={322: 16, 323: 16})", false, false},
        {"grey", "im.convert('L').save(p)", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("layout.tif");
        const std::string script = Path("make.py");
        std::string code =
            "import sys\nfrom PIL import Image\n"
            "im = Image.new('RGBA', (" + std::to_string(kWidth) + ", " + std::to_string(kHeight) + "))\n"
            "im.putdata([((x * 7 + y * 3) % 256, (x * 11 + 40) % 256, (y * 13 + x) % 256, (x * 17 + y * 5) % 256)"
            " for y in range(" + std::to_string(kHeight) + ") for x in range(" + std::to_string(kWidth) + ")])\n"
            "p = sys.argv[1]\n" + std::string(c.save) + "\n";
        TarnTest::WriteFile(script, Bytes(code.begin(), code.end()));
        ASSERT_EQ(std::system((python + " '" + script + "' '" + path + "'").c_str()), 0);

        Tarn::Image* image = Tarn::CreateImage(Tarn::ImageFormatTiff);
        ASSERT_EQ(image->LoadFromFile(Tarn::Utf8ToWide(path)), 1);
        const RgbFrame held = TarnTest::Held(*image);
        Tarn::DestroyImage(image);
        ASSERT_EQ(held.width, kWidth);
        ASSERT_EQ(held.height, kHeight);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::vector<int> v = rgba(x, y);
                int expected[3];  // B, G, R
                for (int k = 0; k < 3; ++k) {
                    const int colour = v[static_cast<std::size_t>(2 - k)];
                    expected[k] = c.alpha ? (v[3] * colour + (255 - v[3]) * 255 + 127) / 255 : colour;
                }
                if (c.grey) {
                    // PIL's L = R * 299/1000 + G * 587/1000 + B * 114/1000, rounded.
                    const int l = (v[0] * 19595 + v[1] * 38470 + v[2] * 7471 + 0x8000) >> 16;
                    expected[0] = expected[1] = expected[2] = l;
                }
                const unsigned char* p = held.Pixel(x, y);
                for (int k = 0; k < 3; ++k) wrong += p[k] != expected[k];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The library's own files (LZW with horizontal prediction): strips of TIFFDefaultStripSize (9 rows of
// 300 pixels), the last one short; widths that leave every remainder of the four-pixel steps in
// which prediction is undone.
TEST_F(TiffLayouts, OwnStripsRoundTrip) {
    for (const int width : {300, 1, 2, 3, 5, 6, 7, 301}) {
        SCOPED_TRACE(width);
        const RgbFrame frame = TarnTest::Noise(width, 29, 7);
        const std::string name = "strips" + std::to_string(width) + ".tif";
        Tarn::Image* image = Tarn::CreateImage(Tarn::ImageFormatTiff);
        ASSERT_EQ(image->LoadFromRawFrame(frame.bgr.data(), frame.bgr.size(),
                                          TarnTest::RawDesc(frame.width, frame.height, Tarn::ColorSpaceRgb24)),
                  1);
        ASSERT_EQ(image->SaveToFile(WPath(name)), Tarn::ResultSucceeded);
        Tarn::DestroyImage(image);
        image = Tarn::CreateImage(Tarn::ImageFormatTiff);
        ASSERT_EQ(image->LoadFromFile(WPath(name)), 1);
        EXPECT_EQ(TarnTest::Held(*image).bgr, frame.bgr);
        Tarn::DestroyImage(image);
    }
}

}  // namespace
