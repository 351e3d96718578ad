// The GDI stand-in: layouts, bitmaps, device contexts, BitBlt and GetDIBits with the Windows rules.
#include "ImageTestSupport.h"

#include <cstddef>

using namespace TarnTest;

namespace {

// The Windows layouts, field by field.
static_assert(offsetof(BITMAPFILEHEADER, bfSize) == 2 && offsetof(BITMAPFILEHEADER, bfOffBits) == 10);
// Code that copies these structures to files or reads them as bytes depends on the offsets, so a
// change in packing must stop the build.
static_assert(offsetof(BITMAPINFOHEADER, biWidth) == 4 && offsetof(BITMAPINFOHEADER, biPlanes) == 12 &&
              offsetof(BITMAPINFOHEADER, biSizeImage) == 20 && offsetof(BITMAPINFOHEADER, biClrImportant) == 36);
// The pointer at offset 24 and the size of 32 hold for 8-byte pointers; two bytes of bmBitsPixel
// and four of padding lie before it.
static_assert(offsetof(BITMAP, bmPlanes) == 16 && offsetof(BITMAP, bmBits) == 24 && sizeof(BITMAP) == 32);
// The colour table follows the 40-byte header without a gap.
static_assert(offsetof(BITMAPINFO, bmiColors) == 40);
static_assert(offsetof(RECT, bottom) == 12 && offsetof(SIZE, cy) == 4);

// Rows of a DDB: top row first, aligned to 2 bytes. Pixel (x, y) gets bytes from x, y and c.
Bytes DdbRows(int w, int h, int bpp) {
    const int bytes = bpp / 8;
    // Five 24-bit pixels take 15 bytes, so the stride is 16. The spare byte keeps the fill value
    // 0xEE, which would stand out if padding were taken for pixel data.
    const std::size_t stride = (static_cast<std::size_t>(w) * bytes + 1) / 2 * 2;
    Bytes rows(stride * h, 0xEE);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < bytes; ++c) {
                // Values wrap at 256. Pixel (1, 2) has 7 + 62 + 80 = 149 in its second byte, so
                // swapped channels or rows change the result.
                rows[y * stride + x * bytes + c] = static_cast<unsigned char>(x * 7 + y * 31 + c * 80);
            }
        }
    }
    return rows;
}

// A positive h asks for bottom-up rows and a negative one for top-down rows. biSizeImage stays 0,
// which is allowed for uncompressed BI_RGB data.
BITMAPINFO DibHeader(int w, int h, int bpp) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bpp);
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

struct DibCase {
    int bitmapBpp;
    int dibBpp;
    bool bottomUp;
};

void PrintTo(const DibCase& c, std::ostream* out) {
    *out << c.bitmapBpp << "to" << c.dibBpp << (c.bottomUp ? " bottom-up" : " top-down");
}

class GdiDib : public ::testing::TestWithParam<DibCase> {};

// GetDIBits against a literal model of the Windows rules: rows padded to 4 bytes, bottom-up for
// a positive height, 24-to-32 bits with a zero fourth byte, 32-to-24 dropping it.
TEST_P(GdiDib, DeliversRowsByTheWindowsRules) {
    const DibCase c = GetParam();
    // In 24 bits these widths take 3, 9, 15 and 51 bytes, so a row padded to 4 bytes ends in 1, 3,
    // 1 and 1 spare bytes.
    for (const int w : {1, 3, 5, 17}) {
        const int h = 4;
        const Bytes rows = DdbRows(w, h, c.bitmapBpp);
        HBITMAP bitmap = CreateBitmap(w, h, 1, static_cast<unsigned>(c.bitmapBpp), rows.data());
        ASSERT_NE(bitmap, nullptr);
        BITMAPINFO info = DibHeader(w, c.bottomUp ? h : -h, c.dibBpp);
        const std::size_t dibStride = (static_cast<std::size_t>(w) * c.dibBpp / 8 + 3) / 4 * 4;
        // Filled with a value other than zero, so that the comparison below proves the call itself
        // cleared the padding.
        Bytes dib(dibStride * h, 0xAB);
        HDC dc = CreateCompatibleDC(nullptr);
        EXPECT_EQ(GetDIBits(dc, bitmap, 0, static_cast<unsigned>(h), dib.data(), &info, DIB_RGB_COLORS), h);

        const std::size_t ddbStride = (static_cast<std::size_t>(w) * c.bitmapBpp / 8 + 1) / 2 * 2;
        Bytes expected(dibStride * h, 0);
        for (int line = 0; line < h; ++line) {
            const int row = c.bottomUp ? h - 1 - line : line;
            for (int x = 0; x < w; ++x) {
                const unsigned char* s = &rows[row * ddbStride + x * (c.bitmapBpp / 8)];
                unsigned char* d = &expected[line * dibStride + x * (c.dibBpp / 8)];
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                if (c.dibBpp == 32) d[3] = c.bitmapBpp == 32 ? s[3] : 0;
            }
        }
        // Compares the whole buffer, padding included.
        EXPECT_EQ(dib, expected) << "width " << w;
        DeleteDC(dc);
        EXPECT_EQ(DeleteObject(bitmap), 1);
    }
}

// Covers the four pairs of depths; the two that change the depth run bottom-up only.
INSTANTIATE_TEST_SUITE_P(Formats, GdiDib,
                         ::testing::Values(DibCase{24, 24, true}, DibCase{24, 24, false}, DibCase{24, 32, true},
                                           DibCase{32, 24, true}, DibCase{32, 32, false}, DibCase{32, 32, true}));

TEST(Gdi, GetDIBitsStartAndLineCount) {
    const Bytes rows = DdbRows(2, 6, 24);
    HBITMAP bitmap = CreateBitmap(2, 6, 1, 24, rows.data());
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = DibHeader(2, 6, 24);
    // Two 24-bit pixels take 6 bytes, which is also the bitmap's stride, while a line of the
    // result is padded to 8. This explains the different offsets below.
    Bytes dib(8 * 6, 0);
    // Scan lines 2 and 3 of a bottom-up array are bitmap rows 3 and 2.
    EXPECT_EQ(GetDIBits(dc, bitmap, 2, 2, dib.data(), &info, DIB_RGB_COLORS), 2);
    EXPECT_TRUE(std::equal(dib.begin(), dib.begin() + 6, rows.begin() + 3 * 6));
    EXPECT_TRUE(std::equal(dib.begin() + 8, dib.begin() + 14, rows.begin() + 2 * 6));
    // Lines past the end are not delivered.
    EXPECT_EQ(GetDIBits(dc, bitmap, 4, 10, dib.data(), &info, DIB_RGB_COLORS), 2);
    // The lines are 0 to 5, so a start at 6 leaves nothing to deliver.
    EXPECT_EQ(GetDIBits(dc, bitmap, 6, 1, dib.data(), &info, DIB_RGB_COLORS), 0);
    // A query with no pixel pointer fills the header with the bitmap's format.
    BITMAPINFO query{};
    // The size must be set before the query, because it tells the call which header it has been
    // given.
    query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_NE(GetDIBits(dc, bitmap, 0, 6, nullptr, &query, DIB_RGB_COLORS), 0);
    EXPECT_EQ(query.bmiHeader.biWidth, 2);
    EXPECT_EQ(query.bmiHeader.biHeight, 6);
    EXPECT_EQ(query.bmiHeader.biBitCount, 24);
    // Six lines of 8 bytes.
    EXPECT_EQ(query.bmiHeader.biSizeImage, 48u);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(Gdi, RefusesWhatWindowsRefuses) {
    EXPECT_EQ(CreateBitmap(0, 4, 1, 24, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, -1, 1, 24, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 33, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 2, 24, nullptr), nullptr);

    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    ASSERT_NE(bitmap, nullptr);
    BITMAP record{};
    EXPECT_EQ(GetObjectW(bitmap, sizeof record - 1, &record), 0);  // too small a buffer
    ASSERT_EQ(GetObjectW(bitmap, sizeof record, &record), static_cast<int>(sizeof record));
    EXPECT_EQ(record.bmWidthBytes, 16);
    EXPECT_EQ(record.bmBitsPixel, 32);

    // A bitmap selected into a context cannot be deleted, nor selected into a second one.
    HDC one = CreateCompatibleDC(nullptr);
    HDC two = CreateCompatibleDC(one);
    // The returned object is the one selected before. It has to be kept, since selecting it again
    // is how the bitmap is freed from the context.
    HGDIOBJ stock = SelectObject(one, bitmap);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(DeleteObject(bitmap), 0);
    EXPECT_EQ(SelectObject(two, bitmap), nullptr);
    // Restoring the earlier object returns the bitmap that was displaced, and only then does
    // DeleteObject succeed.
    EXPECT_EQ(SelectObject(one, stock), bitmap);
    EXPECT_EQ(DeleteObject(bitmap), 1);

    // A deleted handle is refused everywhere.
    EXPECT_EQ(DeleteObject(bitmap), 0);
    EXPECT_EQ(GetObjectW(bitmap, sizeof record, &record), 0);
    EXPECT_EQ(SelectObject(one, bitmap), nullptr);
    BITMAPINFO info = DibHeader(4, 4, 24);
    Bytes dib(64);
    EXPECT_EQ(GetDIBits(one, bitmap, 0, 4, dib.data(), &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(DeleteDC(one), 1);
    EXPECT_EQ(DeleteDC(one), 0);
    EXPECT_EQ(CreateCompatibleDC(one), nullptr);
    // The second context was created from the first, yet it stays valid after the first is
    // deleted.
    EXPECT_EQ(DeleteDC(two), 1);
}

// Without a bitmap of the test's own selected, the context gives 32 bits. With a 24-bit one
// selected, the new bitmap takes over its depth but has the size asked for.
TEST(Gdi, CompatibleBitmapTakesTheSelectedFormat) {
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP fromScreen = CreateCompatibleBitmap(screen, 3, 3);
    BITMAP record{};
    ASSERT_NE(GetObjectW(fromScreen, sizeof record, &record), 0);
    EXPECT_EQ(record.bmBitsPixel, 32);

    HBITMAP rgb = CreateBitmap(3, 3, 1, 24, nullptr);
    HGDIOBJ old = SelectObject(screen, rgb);
    HBITMAP compatible = CreateCompatibleBitmap(screen, 5, 2);
    ASSERT_NE(GetObjectW(compatible, sizeof record, &record), 0);
    EXPECT_EQ(record.bmBitsPixel, 24);
    EXPECT_EQ(record.bmWidth, 5);
    EXPECT_EQ(record.bmHeight, 2);
    // The 24-bit bitmap is still selected here, and the deletions below would fail on it.
    SelectObject(screen, old);
    for (HBITMAP b : {fromScreen, rgb, compatible}) EXPECT_EQ(DeleteObject(b), 1);
    DeleteDC(screen);
}

// BitBlt copies a clipped block between the selected bitmaps, also across 24 and 32 bits.
TEST(Gdi, BitBltCopiesAClippedBlock) {
    const int w = 6, h = 5;
    // Six 24-bit pixels take 18 bytes, an even number, so the rows have no padding and the check
    // below can use 18 as the stride.
    const Bytes rows = DdbRows(w, h, 24);
    HBITMAP source = CreateBitmap(w, h, 1, 24, rows.data());
    HBITMAP target = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = SelectObject(from, source);
    HGDIOBJ oldTo = SelectObject(to, target);
    // From (3, 2) of the source to (1, 1): only 3 x 3 pixels lie inside both bitmaps.
    EXPECT_EQ(BitBlt(to, 1, 1, 10, 10, from, 3, 2, SRCCOPY), 1);
    EXPECT_EQ(BitBlt(to, 0, 0, 1, 1, from, 0, 0, 0x00EE0086u), 0);  // only SRCCOPY
    // Both bitmaps must leave their contexts before they can be deleted at the end.
    SelectObject(to, oldTo);
    SelectObject(from, oldFrom);

    const RgbFrame got = FrameOfBitmap(target);
    ASSERT_EQ(got.width, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const unsigned char* p = got.Pixel(x, y);
            // Undoes the shift of the copy: target (1, 1) comes from source (3, 2) and target (3,
            // 3) from source (5, 4), the last pixel of the source.
            const int sx = x - 1 + 3, sy = y - 1 + 2;
            if (x >= 1 && y >= 1 && sx < w && sy < h) {
                const unsigned char* s = &rows[sy * 18 + sx * 3];
                EXPECT_TRUE(std::equal(p, p + 3, s)) << x << "," << y;
            } else {
                // Pixels outside the copied block keep the zeros the target was created with.
                EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
            }
        }
    }
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source);
    DeleteObject(target);
}

TEST(Gdi, LocalAllocZeroInitialises) {
    auto* p = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::all_of(p, p + 4096, [](unsigned char b) { return b == 0; }));
    // A null result means that LocalFree succeeded; on failure it returns the handle it was given.
    EXPECT_EQ(LocalFree(p), nullptr);
}

}  // namespace
