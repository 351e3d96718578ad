// Frame layouts: every placement of the 4:2:0 planes stays inside the frame size the callers allocate,
// the placements agree wherever the sizes are even, and the size arithmetic reports overflow.
#include "video/FrameLayout.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

namespace Layout = Tarn::FrameLayout;

// The end of the last chroma row a routine touches: rows / 2 chroma rows per plane.
std::ptrdiff_t End(const Layout::Planes420& p, std::ptrdiff_t rows) {
    // Integer division drops an odd last row: 3 rows count one chroma row per plane, 1 row counts
    // none. The result is an exclusive end, so it may equal the frame size.
    return p.SecondChroma + (rows / 2) * p.ChromaStride;
}

TEST(FrameLayout, PlanarPlacementsStayInsideTheFrame) {
    // Both sides run through odd and even values, so every mix of parities is tried.
    for (std::ptrdiff_t w = 1; w <= 67; ++w)
        for (std::ptrdiff_t h = 1; h <= 67; ++h) {
            std::size_t bytes = 0;
            ASSERT_TRUE(Layout::FrameBytes(Tarn::ColorSpaceI420, static_cast<std::size_t>(w),
                                           static_cast<std::size_t>(h), bytes));
            const auto size = static_cast<std::ptrdiff_t>(bytes);
            const Layout::Planes420 packed = Layout::Packed420(w, h);
            const Layout::Planes420 byRows = Layout::Packed420ByChromaRows(w, h);
            const Layout::Planes420 strided = Layout::Strided420(w, h);
            EXPECT_LE(End(packed, h), size) << w << "x" << h;
            EXPECT_LE(End(byRows, h), size) << w << "x" << h;
            EXPECT_LE(End(strided, h), size) << w << "x" << h;
            // Each chroma plane is followed by the next without overlap.
            EXPECT_LE(packed.FirstChroma + (h / 2) * packed.ChromaStride, packed.SecondChroma) << w << "x" << h;
            EXPECT_LE(byRows.FirstChroma + (h / 2) * byRows.ChromaStride, byRows.SecondChroma) << w << "x" << h;
            // With an odd side the second plane may start at different offsets, so equality is
            // required for even sizes only. There the packed frame has no spare bytes: 4x2 must
            // end exactly at 12.
            if (w % 2 == 0 && h % 2 == 0) {
                EXPECT_EQ(packed.SecondChroma, byRows.SecondChroma) << w << "x" << h;
                EXPECT_EQ(packed.SecondChroma, strided.SecondChroma) << w << "x" << h;
                EXPECT_EQ(End(packed, h), size) << w << "x" << h;
            }
        }
}

TEST(FrameLayout, FrameAndBitmapSizes) {
    struct Case {
        unsigned int code;
        std::size_t w, h, bytes;
    };
    // A 3x3 planar frame is 9 * 3 / 2 = 13 bytes, truncated. 5x3 RGB24 is 45 because frame rows
    // carry no padding, unlike the 48-byte bitmap of that size below.
    const Case cases[] = {
        {Tarn::ColorSpaceI420, 4, 2, 12},  {Tarn::ColorSpaceYv12, 3, 3, 13},    {Tarn::ColorSpaceYuyv, 3, 2, 12},
        {Tarn::ColorSpaceRgb16, 5, 1, 10}, {Tarn::ColorSpaceRgb24, 5, 3, 45},   {Tarn::ColorSpaceRgb32, 2, 7, 56},
        {Tarn::ColorSpaceYuv16, 1, 1, 2},  {Tarn::ColorSpaceRgb16Alt, 0, 9, 0},
    };
    for (const Case& c : cases) {
        // Starts at 1 so that the 0x9 case proves a zero was written.
        std::size_t bytes = 1;
        EXPECT_TRUE(Layout::FrameBytes(c.code, c.w, c.h, bytes)) << c.code;
        EXPECT_EQ(bytes, c.bytes) << c.code;
    }
    std::size_t bytes = 0;
    EXPECT_FALSE(Layout::FrameBytes(0x123456, 2, 2, bytes));
    // Twice this still fits, so for RGB32 with height 2 the overflow comes from the four bytes per
    // pixel, not from the pixel count.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    EXPECT_FALSE(Layout::FrameBytes(Tarn::ColorSpaceRgb32, huge, 2, bytes));
    EXPECT_FALSE(Layout::FrameBytes(Tarn::ColorSpaceI420, huge, 1, bytes));  // 3 x pixels overflows
    EXPECT_TRUE(Layout::FrameBytes(Tarn::ColorSpaceI420, huge / 2, 1, bytes));

    for (std::size_t w = 0; w < 1000; ++w)
        ASSERT_EQ(static_cast<long long>(Layout::BitmapStride(w)), Layout::DibStride(static_cast<long long>(w), 24)) << w;
    // Rows round up to whole 32-bit units: 9 bits take 4 bytes, 33 bits take 8, and 160 bits are
    // exactly 20.
    EXPECT_EQ(Layout::DibStride(9, 1), 4);
    EXPECT_EQ(Layout::DibStride(33, 1), 8);
    EXPECT_EQ(Layout::DibStride(3, 8), 4);
    EXPECT_EQ(Layout::DibStride(5, 32), 20);
    EXPECT_EQ(Layout::BitmapStride(0), 0u);
    EXPECT_EQ(Layout::BitmapStride(1), 4u);
    EXPECT_EQ(Layout::BitmapStride(4), 12u);
    EXPECT_EQ(Layout::BitmapStride(5), 16u);
    EXPECT_TRUE(Layout::BitmapBytes(5, 3, bytes));
    EXPECT_EQ(bytes, 48u);
    // Tripling this width already overflows. In the next call the stride is only 3000 and the row
    // count overflows it.
    EXPECT_FALSE(Layout::BitmapBytes(huge, 1, bytes));
    EXPECT_FALSE(Layout::BitmapBytes(1000, huge, bytes));
}

}  // namespace
