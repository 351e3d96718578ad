// Bitmap header blocks and bitmap files.
#include "ImageTestSupport.h"

#include <climits>

using namespace TarnTest;

namespace {

// One header request and the expected answer. blockSize counts the 40-byte header plus 4 bytes for
// each colour entry, so 8 bits give 40 + 256 * 4 = 1064. sizeImage counts rows padded to 4 bytes:
// three 24-bit pixels take 9 bytes, padded to 12, and two rows make 24.
struct InfoCase {
    int width, height, bpp, planes;
    std::size_t blockSize;  // 0: refused
    std::uint32_t sizeImage;
    std::uint32_t clrUsed;
};

// GoogleTest finds this function by the argument's type and uses it to show the case in its
// messages instead of raw bytes.
void PrintTo(const InfoCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height << " " << c.bpp << "bpp " << c.planes << "planes";
}

class BitmapInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(BitmapInfo, HeaderBlock) {
    const InfoCase c = GetParam();
    BITMAPINFO* info = Tarn::CreateBitmapInfoStruct(c.width, c.height, c.bpp, c.planes);
    // The remaining expectations have no meaning for a refused request, so the test ends here.
    if (c.blockSize == 0) {
        EXPECT_EQ(info, nullptr);
        return;
    }
    ASSERT_NE(info, nullptr);
    const BITMAPINFOHEADER& h = info->bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, c.height);
    EXPECT_EQ(h.biPlanes, c.planes);
    EXPECT_EQ(h.biBitCount, c.bpp);
    EXPECT_EQ(h.biCompression, static_cast<std::uint32_t>(BI_RGB));
    EXPECT_EQ(h.biSizeImage, c.sizeImage);
    EXPECT_EQ(h.biClrUsed, c.clrUsed);
    // The OR is zero only if the three fields are zero.
    EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter | static_cast<std::int32_t>(h.biClrImportant), 0);
    // The whole block is there and the colour table is zero.
    const auto* bytes = reinterpret_cast<const unsigned char*>(info);
    // Starts behind the header and runs to the expected block end, so it is empty for the 24-bit
    // cases, whose block is just the header.
    EXPECT_TRUE(std::all_of(bytes + 40, bytes + c.blockSize, [](unsigned char b) { return b == 0; }));
    LocalFree(info);
}

// At 10 pixels a row, 1 bit needs 2 bytes, padded to 4, and 4 bits need 5, padded to 8, hence 40
// and 80 for ten rows. Eight bits in two planes count as 16 bits: 65536 colours and 40 + 65536 * 4
// = 262184 bytes. The 32-bit block has room for one colour entry, 44 bytes, though clrUsed is 0.
// 65536 x 65536 pixels of 4 bytes would be 2^34 bytes, too many for the 32-bit size field.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapInfo,
    ::testing::Values(InfoCase{640, 480, 24, 1, 40, 921600, 0}, InfoCase{3, 2, 24, 1, 40, 24, 0},
                      InfoCase{10, 10, 8, 1, 1064, 120, 256}, InfoCase{10, 10, 32, 1, 44, 400, 0},
                      InfoCase{10, 10, 1, 1, 48, 40, 2}, InfoCase{10, 10, 4, 1, 104, 80, 16},
                      InfoCase{10, 10, 16, 1, 262184, 200, 65536}, InfoCase{10, 10, 8, 2, 262184, 200, 65536},
                      InfoCase{10, 10, 12, 1, 0, 0, 0}, InfoCase{10, 10, 0, 1, 0, 0, 0},
                      InfoCase{10, 10, 2, 1, 0, 0, 0}, InfoCase{10, 10, 15, 1, 0, 0, 0},
                      // Top-down: the height stays negative, the size uses its absolute value.
                      InfoCase{3, -2, 24, 1, 40, 24, 0},
                      // Refused: no width, no height, a size beyond 32 bits.
                      InfoCase{0, 10, 24, 1, 0, 0, 0}, InfoCase{-5, 10, 24, 1, 0, 0, 0},
                      InfoCase{10, 0, 24, 1, 0, 0, 0}, InfoCase{65536, 65536, 32, 1, 0, 0, 0},
                      InfoCase{INT_MAX, 1, 24, 1, 0, 0, 0}));

// Seven 32-bit pixels take 28 bytes and need no padding, so three rows give 84. Once the bitmap is
// deleted, the same handle must yield null, as a null handle does.
TEST(BitmapInfoOfHandle, DescribesTheBitmap) {
    HBITMAP bitmap = CreateBitmap(7, 3, 1, 32, nullptr);
    BITMAPINFO* info = Tarn::CreateBitmapInfoStruct(bitmap);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bmiHeader.biWidth, 7);
    EXPECT_EQ(info->bmiHeader.biHeight, 3);
    EXPECT_EQ(info->bmiHeader.biBitCount, 32);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 84u);
    LocalFree(info);
    DeleteObject(bitmap);
    EXPECT_EQ(Tarn::CreateBitmapInfoStruct(bitmap), nullptr);
    EXPECT_EQ(Tarn::CreateBitmapInfoStruct(static_cast<HBITMAP>(nullptr)), nullptr);
}

class BitmapFile : public ScratchDir {};

TEST_F(BitmapFile, PixelBufferFileLayout) {
    const RgbFrame frame = Gradient(640, 480);
    // A row of 640 pixels takes 1920 bytes, a multiple of 4, so the packed frame already has the
    // padded layout and can be copied in one piece. The file is then 54 + 921600 = 921654 bytes
    // long.
    Bytes bits(921600);
    std::copy(frame.bgr.begin(), frame.bgr.end(), bits.begin());
    ASSERT_EQ(Tarn::WriteBitmapFile(WPath("a.bmp").c_str(), bits.data(), 640, 480, 24, 1), 1);
    const Bytes file = ReadFile(Path("a.bmp"));
    ASSERT_EQ(file.size(), 921654u);
    EXPECT_EQ(Le16(file, 0), 0x4D42);
    EXPECT_EQ(Le32(file, 2), 921654u);
    EXPECT_EQ(Le32(file, 6), 0u);
    EXPECT_EQ(Le32(file, 10), 54u);
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), file.begin() + 54));

    // A 256-colour file carries its colour table, as given.
    BITMAPINFO* info = Tarn::CreateBitmapInfoStruct(16, 4, 8, 1);
    for (int i = 0; i < 256; ++i) {
        // The members of RGBQUAD run blue, green, red, reserved, so entry i has blue i, green 255
        // - i and red 7.
        info->bmiColors[i] = RGBQUAD{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7, 0};
    }
    Bytes indices(64);
    // The 64 pixels take the indices 0, 4, 8 up to 252, so they reach across the whole table.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<unsigned char>(i * 4);
    ASSERT_EQ(Tarn::WriteBitmapFile(WPath("p.bmp").c_str(), info, indices.data()), 1);
    const Bytes palette = ReadFile(Path("p.bmp"));
    // Pixels start after 14 bytes of file header, 40 of info header and 1024 of colour table,
    // which is 1078.
    ASSERT_EQ(palette.size(), 1078u + 64u);
    EXPECT_EQ(Le32(palette, 10), 1078u);
    EXPECT_EQ(Le32(palette, 2), 1142u);
    // The header block must appear in the file byte for byte, from offset 14 up to the pixels.
    EXPECT_TRUE(std::equal(palette.begin() + 14, palette.begin() + 1078, reinterpret_cast<unsigned char*>(info)));
    LocalFree(info);

    // PIL reads both as we mean them: the 24-bit one bottom-up.
    const RgbFrame decoded = DecodeWithPil(Path("a.bmp"));
    ASSERT_EQ(decoded.width, 640);
    ASSERT_EQ(decoded.height, 480);
    for (int y = 0; y < 480; ++y) {
        // The buffer was filled top row first but written as bottom-up, so the decoded picture is
        // upside down: its row 0 is row 479 of the frame.
        ASSERT_TRUE(std::equal(decoded.Pixel(0, y), decoded.Pixel(0, y) + 640 * 3, frame.Pixel(0, 479 - y))) << y;
    }
    const RgbFrame indexed = DecodeWithPil(Path("p.bmp"));
    ASSERT_EQ(indexed.width, 16);
    const unsigned char* bottomLeft = indexed.Pixel(0, 3);  // first index, 0
    EXPECT_EQ(bottomLeft[0], 0);
    EXPECT_EQ(bottomLeft[1], 255);
    EXPECT_EQ(bottomLeft[2], 7);
}

TEST_F(BitmapFile, ReplacesAnExistingFileOnlyWhenComplete) {
    // The old file is far longer than the new one of 54 + 24 = 78 bytes, so leftovers of the old
    // contents would show in the size.
    WriteFile(Path("x.bmp"), Bytes(5000, 'z'));
    Bytes bits(24, 9);
    ASSERT_EQ(Tarn::WriteBitmapFile(WPath("x.bmp").c_str(), bits.data(), 3, 2, 24, 1), 1);
    EXPECT_EQ(ReadFile(Path("x.bmp")).size(), 78u);

    // Failures report 0, leave the earlier file as it was and no temporary file behind.
    const Bytes before = ReadFile(Path("x.bmp"));
    EXPECT_EQ(Tarn::WriteBitmapFile(WPath("x.bmp").c_str(), bits.data(), 3, 2, 12, 1), 0);
    // A deleted handle makes the two writers that take a bitmap fail, one while it looks up the
    // format and one that is given a valid header.
    HBITMAP deleted = CreateBitmap(3, 2, 1, 24, nullptr);
    DeleteObject(deleted);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(Tarn::WriteBitmapFile(WPath("x.bmp").c_str(), deleted, dc), 0);
    BITMAPINFO* info = Tarn::CreateBitmapInfoStruct(3, 2, 24, 1);
    EXPECT_EQ(Tarn::WriteBitmapFile(WPath("x.bmp").c_str(), info, deleted, dc), 0);
    EXPECT_EQ(Tarn::WriteBitmapFile(WPath("x.bmp").c_str(), info, nullptr), 0);
    EXPECT_EQ(Tarn::WriteBitmapFile(nullptr, info, bits.data()), 0);
    EXPECT_EQ(ReadFile(Path("x.bmp")), before);
    // The directory listing shows that the failed writes left nothing beside the target.
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.bmp"});

    // Refused: a file that cannot be created.
    EXPECT_EQ(Tarn::WriteBitmapFile(WPath("missing/y.bmp").c_str(), info, bits.data()), 0);
    // A directory in the way is not replaced.
    fs::create_directory(Path("dir.bmp"));
    EXPECT_EQ(Tarn::WriteBitmapFile(WPath("dir.bmp").c_str(), info, bits.data()), 0);
    EXPECT_TRUE(fs::is_directory(Path("dir.bmp")));
    LocalFree(info);
    DeleteDC(dc);

    // n = 12 is refused and creates no file.
    EXPECT_EQ(Tarn::WriteBitmapFile(WPath("n12.bmp").c_str(), bits.data(), 3, 2, 12, 1), 0);
    EXPECT_FALSE(fs::exists(Path("n12.bmp")));
}

// The file of a GDI bitmap holds what GetDIBits delivers: bottom-up rows padded to 4 bytes.
TEST_F(BitmapFile, GdiBitmapInItsOwnFormat) {
    // Five pixels take 15 bytes in 24 bits, padded to 16, and 20 bytes in 32 bits. The bitmap
    // aligns rows to 2 bytes and the file to 4, so the two strides are worked out separately.
    for (const unsigned bpp : {24u, 32u}) {
        const int w = 5, h = 3;
        const std::size_t ddbStride = (w * bpp / 8 + 1) / 2 * 2;
        Bytes rows(ddbStride * h);
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i * 13 + 1);
        HBITMAP bitmap = CreateBitmap(w, h, 1, bpp, rows.data());
        HDC dc = CreateCompatibleDC(nullptr);
        const std::string name = "g" + std::to_string(bpp) + ".bmp";
        ASSERT_EQ(Tarn::WriteBitmapFile(Tarn::Utf8ToWide(Path(name)).c_str(), bitmap, dc), 1);
        const Bytes file = ReadFile(Path(name));
        const std::size_t dibStride = (w * bpp / 8 + 3) / 4 * 4;
        const std::size_t offset = bpp == 32 ? 54 : 54;  // biClrUsed is 0 for both
        ASSERT_EQ(file.size(), offset + dibStride * h);
        EXPECT_EQ(Le32(file, 10), offset);
        for (int line = 0; line < h; ++line) {
            const unsigned char* d = &file[offset + line * dibStride];
            const unsigned char* s = &rows[(h - 1 - line) * ddbStride];
            EXPECT_TRUE(std::equal(s, s + w * bpp / 8, d)) << bpp << " line " << line;
        }
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
}

// An area of a device context is copied from its own left and top.
TEST_F(BitmapFile, AreaOfADeviceContext) {
    const int w = 20, h = 12;
    Bytes rows(static_cast<std::size_t>(w) * 4 * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rows[(y * w + x) * 4];
            // The colour of a pixel tells its position, so a copy from the wrong origin shows up
            // at once. The largest product, 19 * 11 = 209, still fits a byte.
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = static_cast<unsigned char>(x * y);
            p[3] = 0;
        }
    }
    HBITMAP screenBitmap = CreateBitmap(w, h, 1, 32, rows.data());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, screenBitmap);
    // Right and bottom lie outside the area: 11 - 4 = 7 columns and 8 - 3 = 5 rows.
    const RECT area{4, 3, 11, 8};  // 7 x 5 from (4, 3)
    ASSERT_EQ(Tarn::WriteBitmapFile(WPath("area.bmp").c_str(), dc, &area), 1);
    const RgbFrame got = DecodeWithPil(Path("area.bmp"));
    ASSERT_EQ(got.width, 7);
    ASSERT_EQ(got.height, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const unsigned char* p = got.Pixel(x, y);
            // The picture's pixel (0, 0) must be pixel (4, 3) of the context, with the bytes 4, 3
            // and 12.
            EXPECT_EQ(p[0], 4 + x);
            EXPECT_EQ(p[1], 3 + y);
            EXPECT_EQ(p[2], static_cast<unsigned char>((4 + x) * (3 + y)));
        }
    }
    // Empty and inverted areas, and null arguments, write nothing.
    for (const RECT bad : {RECT{4, 3, 4, 8}, RECT{4, 3, 11, 3}, RECT{11, 3, 4, 8}, RECT{4, 8, 11, 3}}) {
        EXPECT_EQ(Tarn::WriteBitmapFile(WPath("bad.bmp").c_str(), dc, &bad), 0);
    }
    EXPECT_EQ(Tarn::WriteBitmapFile(WPath("bad.bmp").c_str(), dc, nullptr), 0);
    EXPECT_EQ(Tarn::WriteBitmapFile(WPath("bad.bmp").c_str(), static_cast<HDC>(nullptr), &area), 0);
    EXPECT_FALSE(fs::exists(Path("bad.bmp")));
    // The bitmap has to leave the context before it is deleted, because a selected bitmap cannot
    // be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(screenBitmap);
}

}  // namespace
