// Geometry and composition: the documented values, bad input, and literal models of the in-place
// bitmap operations and the row copiers compared with the routines at every processor level.
#include <tarn/VideoProcessor.h>

#include "video/tests/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace Tarn {
namespace {

using Bytes = std::vector<unsigned char>;
using TestSupport::BitmapStride;
using TestSupport::ForEachLevel;
using TestSupport::RandomBytes;

// ---- In-place RGB24 bitmap operations ----------------------------------------------------------------

void ModelRgbToBgr(Bytes& data, int width, int height) {
    // Rows start at multiples of the stride, which can exceed 3 * width: width 1 has a stride of
    // 4. The swap exchanges bytes 0 and 2 of a pixel and leaves the middle byte and the row
    // padding alone.
    const std::size_t stride = BitmapStride(width);
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < width; ++k) std::swap(data[r * stride + 3 * k], data[r * stride + 3 * k + 2]);
}

// Swaps row i with row height - 1 - i over the whole stride, so padding travels with its row. The
// loop stops at height / 2 because going on would swap the rows back; for height 3 it makes one
// swap and row 1 stays.
void ModelFlip(Bytes& data, int width, int height) {
    const std::size_t stride = BitmapStride(width);
    for (int i = 0; i < height / 2; ++i)
        for (std::size_t b = 0; b < stride; ++b) std::swap(data[i * stride + b], data[(height - 1 - i) * stride + b]);
}

// Mirrors each row by swapping pixel k with pixel width - 1 - k. The three bytes of a pixel keep
// their order, and padding stays because no index reaches past 3 * width. With an odd width the
// middle pixel has no partner and is left in place.
void ModelFlop(Bytes& data, int width, int height) {
    const std::size_t stride = BitmapStride(width);
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < width / 2; ++k)
            for (int c = 0; c < 3; ++c)
                std::swap(data[r * stride + 3 * k + c], data[r * stride + 3 * (width - 1 - k) + c]);
}

// Pairs a routine with the plain loop that predicts its result. Run takes a colour code after the
// buffer and returns 1 or 0; Model takes neither code nor error path, so it must be given valid
// sizes.
struct BitmapOperation {
    const char* Name;
    int (*Run)(unsigned char*, unsigned int, int, int);
    void (*Model)(Bytes&, int, int);
};

// Both the comparison test and the bad-argument test walk this table, so an operation added here
// is covered by both.
const BitmapOperation BitmapOperations[] = {
    {"RgbToBgr", &VideoProcessor::RgbToBgr, &ModelRgbToBgr},
    {"FlipImage", &VideoProcessor::FlipImage, &ModelFlip},
    {"FlopImage", &VideoProcessor::FlopImage, &ModelFlop},
};

TEST(VideoBitmap, InPlaceOperationsMatchTheModel) {
    // Every width up to 100 (the vector blocks are 16 and 32 pixels) and a wide one; the buffer is
    // exactly height x stride bytes.
    std::vector<int> widths(101);
    // Index and width coincide here, so width 0 is included and must succeed without changing the
    // buffer.
    for (int w = 0; w <= 100; ++w) widths[w] = w;
    widths.push_back(1921);
    // Heights 0 and 1 give a flip no pair of rows to swap, and 3 and 7 leave a middle row that
    // must stay.
    const int heights[] = {0, 1, 2, 3, 4, 7};
    ForEachLevel([&](const char* level) {
        // Seeding inside the callback makes each level work through the same sequence of pictures,
        // so a failure at one level can be compared with the same case at another.
        std::mt19937 rng(17);
        for (const BitmapOperation& op : BitmapOperations) {
            for (int width : widths) {
                for (int height : heights) {
                    // At least one byte, so that an empty picture still has a non-null pointer.
                    Bytes data = RandomBytes(std::max<std::size_t>(BitmapStride(width) * height, 1), rng);
                    // The copy is taken before either side runs, so both start from identical
                    // bytes, padding included, and a stray write into the padding shows up as a
                    // difference.
                    Bytes expected = data;
                    op.Model(expected, width, height);
                    // Empty pictures count as success too: the result must be 1 even when width or
                    // height is 0. A failed ASSERT leaves just this callback, not the enclosing
                    // test.
                    ASSERT_EQ(op.Run(data.data(), ColorSpaceRgb24, width, height), 1);
                    ASSERT_EQ(data, expected) << level << " " << op.Name << " " << width << "x" << height;
                }
            }
        }
    });
}

TEST(VideoBitmap, DocumentedValues) {
    // One pixel fills 3 bytes of its 4-byte row; the 9 is padding and must survive.
    unsigned char pixel[4] = {1, 2, 3, 9};
    ASSERT_EQ(VideoProcessor::RgbToBgr(pixel, ColorSpaceRgb24, 1, 1), 1);
    EXPECT_EQ(Bytes(pixel, pixel + 4), (Bytes{3, 2, 1, 9}));

    // Height 3: rows 0 and 2 exchange whole strides (padding too), row 1 stays.
    Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // width 1, stride 4
    ASSERT_EQ(VideoProcessor::FlipImage(rows.data(), ColorSpaceRgb24, 1, 3), 1);
    EXPECT_EQ(rows, (Bytes{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));
    // This reuses the flipped buffer from above, now read as a single row of width 3 with a
    // 12-byte stride. One row has no partner, so the expected bytes are the same as before.
    ASSERT_EQ(VideoProcessor::FlipImage(rows.data(), ColorSpaceRgb24, 3, 1), 1);
    EXPECT_EQ(rows, (Bytes{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));

    // Width 3: pixels 0 and 2 exchange, pixel 1 and the 3 padding bytes stay.
    Bytes row = {1, 2, 3, 4, 5, 6, 7, 8, 9, 90, 91, 92};
    ASSERT_EQ(VideoProcessor::FlopImage(row.data(), ColorSpaceRgb24, 3, 1), 1);
    EXPECT_EQ(row, (Bytes{7, 8, 9, 4, 5, 6, 1, 2, 3, 90, 91, 92}));
    // Width 2, stride 8: the two padding bytes of each row stay.
    Bytes two = {1, 2, 3, 4, 5, 6, 80, 81, 11, 12, 13, 14, 15, 16, 82, 83};
    ASSERT_EQ(VideoProcessor::FlopImage(two.data(), ColorSpaceRgb24, 2, 2), 1);
    EXPECT_EQ(two, (Bytes{4, 5, 6, 1, 2, 3, 80, 81, 14, 15, 16, 11, 12, 13, 82, 83}));
}

TEST(VideoBitmap, BadArgumentsChangeNothing) {
    const unsigned int codes[] = {ColorSpaceRgb32, ColorSpaceI420, ColorSpaceYuyv, 0, 0x200001, 0xFFFFFFFF};
    for (const BitmapOperation& op : BitmapOperations) {
        std::mt19937 rng(1);
        const Bytes original = RandomBytes(BitmapStride(4) * 4, rng);
        // One buffer serves all the refused calls for an operation, so the single comparison at
        // the end catches a write by any of them.
        Bytes data = original;
        for (unsigned int code : codes) EXPECT_EQ(op.Run(data.data(), code, 4, 4), 0) << op.Name << " " << code;
        EXPECT_EQ(op.Run(nullptr, ColorSpaceRgb24, 4, 4), 0) << op.Name;
        EXPECT_EQ(op.Run(data.data(), ColorSpaceRgb24, -1, 4), 0) << op.Name;
        EXPECT_EQ(op.Run(data.data(), ColorSpaceRgb24, 4, -1), 0) << op.Name;
        // Two negative sizes have a positive mathematical product, so a check on the product alone
        // would not refuse them; each size has to be tested by itself.
        EXPECT_EQ(op.Run(data.data(), ColorSpaceRgb24, INT_MIN, INT_MIN), 0) << op.Name;
        EXPECT_EQ(data, original) << op.Name;
    }
}

// ---- CompositeYv12 ---------------------------------------------------------------------------------

TEST(VideoComposite, ConcatenatesThreePlanes) {
    // At 4x2 the first plane has 8 bytes and the other two give 8 / 4 = 2 bytes each. The spare 22
    // and 32 must not be copied, and the last 4 bytes of the 16-byte destination must keep their
    // fill value.
    const Bytes y = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes second = {20, 21, 22};
    const Bytes third = {30, 31, 32};
    Bytes dst(16, 0xEE);
    ASSERT_EQ(VideoProcessor::CompositeYv12(y.data(), second.data(), third.data(), dst.data(), 4, 2), 1);
    EXPECT_EQ(dst, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 30, 31, 0xEE, 0xEE, 0xEE, 0xEE}));

    // Odd sizes: n = 15, q = 3 (integer division); the destination holds exactly n + 2q bytes.
    std::mt19937 rng(2);
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{5, 3}, {3, 3}, {1, 1}, {7, 2}, {0, 4}, {6, 0}}) {
        const std::size_t n = static_cast<std::size_t>(w) * h;
        // The quarter is taken from the product, not from halved sides: 5x3 gives 15 / 4 = 3,
        // whereas (5 / 2) * (3 / 2) would give 2.
        const std::size_t q = n / 4;
        const Bytes yp = RandomBytes(std::max<std::size_t>(n, 1), rng);
        const Bytes sp = RandomBytes(std::max<std::size_t>(q, 1), rng);
        const Bytes tp = RandomBytes(std::max<std::size_t>(q, 1), rng);
        Bytes out(std::max<std::size_t>(n + 2 * q, 1), 0xEE);
        // Copies n bytes rather than the whole vector, because the inputs hold at least one byte
        // even when the picture or its quarter planes are empty.
        Bytes expected(yp.begin(), yp.begin() + n);
        expected.insert(expected.end(), sp.begin(), sp.begin() + q);
        expected.insert(expected.end(), tp.begin(), tp.begin() + q);
        // For an empty picture the output still has one filler byte, so the expected side gets the
        // same byte and the comparison proves that nothing was written.
        if (expected.empty()) expected.push_back(0xEE);
        ASSERT_EQ(VideoProcessor::CompositeYv12(yp.data(), sp.data(), tp.data(), out.data(), w, h), 1);
        EXPECT_EQ(out, expected) << w << "x" << h;
    }
}

TEST(VideoComposite, BadArgumentsWriteNothing) {
    const Bytes plane(16, 1);
    const unsigned char* p = plane.data();
    // The destination is larger than the 12 bytes a valid 4x2 call writes, and it is shared by all
    // the calls, so one check at the end covers them.
    Bytes dst(32, 0xEE);
    unsigned char* d = dst.data();
    EXPECT_EQ(VideoProcessor::CompositeYv12(nullptr, p, p, d, 4, 2), 0);
    EXPECT_EQ(VideoProcessor::CompositeYv12(p, nullptr, p, d, 4, 2), 0);
    EXPECT_EQ(VideoProcessor::CompositeYv12(p, p, nullptr, d, 4, 2), 0);
    EXPECT_EQ(VideoProcessor::CompositeYv12(p, p, p, nullptr, 4, 2), 0);
    EXPECT_EQ(VideoProcessor::CompositeYv12(p, p, p, d, -4, 2), 0);
    EXPECT_EQ(VideoProcessor::CompositeYv12(p, p, p, d, 4, -2), 0);
    EXPECT_EQ(VideoProcessor::CompositeYv12(p, p, p, d, -4, -2), 0);  // product positive, still refused
    EXPECT_EQ(dst, Bytes(32, 0xEE));
}

// ---- ScaleUpHD1ToD1 --------------------------------------------------------------------------------

// Literal line doubling into `dst`; bytes it does not write keep their value.
bool ModelScaleUp(const Bytes& src, unsigned int code, int w, int h, Bytes& dst) {
    // Works on byte offsets and does no bounds check; the buffers must have at least the sizes
    // given by ScaleUpExtent.
    auto copyRow = [&](std::size_t from, std::size_t to, std::size_t n) {
        for (std::size_t b = 0; b < n; ++b) dst[to + b] = src[from + b];
    };
    // Widening before the multiplications keeps the offsets out of int arithmetic. Negative sizes
    // would turn into huge values, so callers pass sizes of 0 or more.
    const std::size_t W = w;
    const std::size_t H = h;
    if (code == ColorSpaceI420 || code == ColorSpaceYv12) {
        // Source row r lands in destination rows 2r and 2r + 1.
        for (std::size_t r = 0; r < H; ++r) {
            copyRow(r * W, 2 * r * W, W);
            copyRow(r * W, (2 * r + 1) * W, W);
        }
        // Planes are placed by a quarter of the area but filled by halved sides, so odd sizes
        // leave gaps. For 5x3 the source planes start at 15 and 18, the destination planes at 30
        // and 37; each destination plane receives two rows of 2 bytes, so bytes 34 to 36 keep
        // their old value.
        for (int plane = 0; plane < 2; ++plane) {
            const std::size_t srcPlane = W * H + plane * (W * H / 4);
            const std::size_t dstPlane = 2 * H * W + plane * (2 * H * W / 4);
            for (std::size_t i = 0; i < H / 2; ++i) {
                copyRow(srcPlane + i * (W / 2), dstPlane + 2 * i * (W / 2), W / 2);
                copyRow(srcPlane + i * (W / 2), dstPlane + (2 * i + 1) * (W / 2), W / 2);
            }
        }
        return true;
    }
    // Zero stands for both an unknown code and a packed picture of width 0, and both are reported
    // as failure. Height 0 with a positive width still succeeds, with nothing to copy.
    std::size_t rowSize = 0;
    if (code == ColorSpaceYuyv || code == ColorSpaceYuv16 || code == ColorSpaceRgb16 || code == ColorSpaceRgb16Alt)
        rowSize = 2 * W;
    else if (code == ColorSpaceRgb24)
        rowSize = 3 * W;
    else if (code == ColorSpaceRgb32)
        rowSize = 4 * W;
    if (rowSize == 0) return false;
    for (std::size_t r = 0; r < H; ++r) {
        copyRow(r * rowSize, 2 * r * rowSize, rowSize);
        copyRow(r * rowSize, (2 * r + 1) * rowSize, rowSize);
    }
    return true;
}

// Bytes a frame of the code spans in the source and in the doubled destination.
std::pair<std::size_t, std::size_t> ScaleUpExtent(unsigned int code, int w, int h) {
    const std::size_t W = w;
    const std::size_t H = h;
    // The last plane is counted by the rows really copied, not by its quarter of the area. For 5x3
    // that makes 15 + 3 + 2 = 20 source bytes and 30 + 7 + 4 = 41 destination bytes, so the
    // buffers end where the last copied row ends.
    if (code == ColorSpaceI420 || code == ColorSpaceYv12)
        return {W * H + W * H / 4 + (H / 2) * (W / 2), 2 * H * W + 2 * H * W / 4 + 2 * (H / 2) * (W / 2)};
    // Codes other than the two named here are taken as 2 bytes per pixel without a check, so this
    // function is meant for the codes in ScaleUpCodes.
    const std::size_t pixel = code == ColorSpaceRgb24 ? 3 : (code == ColorSpaceRgb32 ? 4 : 2);
    return {pixel * W * H, 2 * pixel * W * H};
}

// The codes that must be accepted. The bad-argument test uses the same list, so null pointers and
// negative sizes are tried with each of them.
const unsigned int ScaleUpCodes[] = {ColorSpaceI420,  ColorSpaceYv12,     ColorSpaceYuyv,  ColorSpaceYuv16,
                                     ColorSpaceRgb16, ColorSpaceRgb16Alt, ColorSpaceRgb24, ColorSpaceRgb32};

TEST(VideoScaleUp, MatchesTheModelForEveryCode) {
    std::mt19937 rng(23);
    const std::vector<std::pair<int, int>> sizes = {{2, 2}, {4, 2}, {6, 4}, {5, 3}, {3, 5}, {1, 1}, {7, 1}, {1, 6},
                                                    {0, 4}, {4, 0}, {22, 9}, {33, 7}, {720, 3}};
    for (unsigned int code : ScaleUpCodes) {
        for (const auto& [w, h] : sizes) {
            const auto [srcBytes, dstBytes] = ScaleUpExtent(code, w, h);
            const Bytes src = RandomBytes(std::max<std::size_t>(srcBytes, 1), rng);
            // Random old contents, copied into the expected buffer, make gaps between planes part
            // of the comparison: a routine that cleared or filled them would fail.
            Bytes dst = RandomBytes(std::max<std::size_t>(dstBytes, 1), rng);
            Bytes expected = dst;
            const bool ok = ModelScaleUp(src, code, w, h, expected);
            const VideoRes res{w, h};
            // A packed code with width 0 fails; the planar codes succeed and write nothing.
            const bool packedEmpty = w == 0 && code != ColorSpaceI420 && code != ColorSpaceYv12;
            EXPECT_EQ(VideoProcessor::ScaleUpHD1ToD1(src.data(), code, res, dst.data()), packedEmpty ? 0 : 1)
                << std::hex << code << std::dec << " " << w << "x" << h;
            // Holds the model to the same success rule as the routine, so the two cannot drift
            // apart on empty pictures.
            EXPECT_EQ(ok, !packedEmpty);
            EXPECT_EQ(dst, expected) << std::hex << code << std::dec << " " << w << "x" << h;
        }
    }
}

TEST(VideoScaleUp, DocumentedValues) {
    // YUYV 2x2 with rows A and B gives A, A, B, B.
    const Bytes yuyv = {1, 2, 3, 4, 5, 6, 7, 8};
    // Four rows of 4 bytes are written; the last 4 bytes are a guard against writing too far.
    Bytes dst(20, 0xEE);
    ASSERT_EQ(VideoProcessor::ScaleUpHD1ToD1(yuyv.data(), ColorSpaceYuyv, VideoRes{2, 2}, dst.data()), 1);
    EXPECT_EQ(dst, (Bytes{1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE}));

    // I420 2x2: Y rows A, A, B, B, then u, u, then v, v.
    const Bytes i420 = {1, 2, 3, 4, 50, 60};
    // Resizes and refills the buffer, so no bytes from the previous case remain. The output takes
    // 12 bytes: 8 for the doubled Y rows, then 2 for each small plane, which leaves 2 guard bytes.
    dst.assign(14, 0xEE);
    ASSERT_EQ(VideoProcessor::ScaleUpHD1ToD1(i420.data(), ColorSpaceI420, VideoRes{2, 2}, dst.data()), 1);
    EXPECT_EQ(dst, (Bytes{1, 2, 1, 2, 3, 4, 3, 4, 50, 50, 60, 60, 0xEE, 0xEE}));
}

TEST(VideoScaleUp, BadArgumentsWriteNothing) {
    const Bytes src(64, 1);
    Bytes dst(128, 0xEE);
    for (unsigned int code : {0x200001u, 0x100001u, 0x100006u, 0x200006u, 0u, 0xFFFFFFFFu})
        EXPECT_EQ(VideoProcessor::ScaleUpHD1ToD1(src.data(), code, VideoRes{2, 2}, dst.data()), 0) << code;
    for (unsigned int code : ScaleUpCodes) {
        EXPECT_EQ(VideoProcessor::ScaleUpHD1ToD1(nullptr, code, VideoRes{2, 2}, dst.data()), 0);
        EXPECT_EQ(VideoProcessor::ScaleUpHD1ToD1(src.data(), code, VideoRes{2, 2}, nullptr), 0);
        EXPECT_EQ(VideoProcessor::ScaleUpHD1ToD1(src.data(), code, VideoRes{-2, 2}, dst.data()), 0);
        EXPECT_EQ(VideoProcessor::ScaleUpHD1ToD1(src.data(), code, VideoRes{2, -2}, dst.data()), 0);
        EXPECT_EQ(VideoProcessor::ScaleUpHD1ToD1(src.data(), code, VideoRes{INT_MIN, INT_MIN}, dst.data()), 0);
    }
    EXPECT_EQ(dst, Bytes(128, 0xEE));
}

// ---- CompositeInterlacedImage ----------------------------------------------------------------------

VideoRawDesc Desc(int width, int height, unsigned int colorSpace, unsigned char kind = 1, unsigned char subKind = 4) {
    VideoRawDesc d;
    // Fields not set below hold a non-zero pattern instead of convenient zeros, so a result that
    // depended on one of them would be more likely to show. The fill has to come before the
    // assignments or it would erase them.
    std::memset(&d, 0x5A, sizeof d);
    d.Kind = kind;
    d.SubKind = subKind;
    d.Width = width;
    d.Height = height;
    d.ColorSpace = colorSpace;
    return d;
}

TEST(VideoInterlaced, WeavesTheTwoFields) {
    // Width 2 (lines of 4 bytes), height 4: a, b then c, d give a, c, b, d.
    const Bytes src = {'a', 'a', 'a', 'a', 'b', 'b', 'b', 'b', 'c', 'c', 'c', 'c', 'd', 'd', 'd', 'd'};
    Bytes dst(16, 0);
    // The size argument is 0 although the source has 16 bytes, and the call must still succeed;
    // the loop below passes the real size and expects the same result.
    ASSERT_EQ(VideoProcessor::CompositeInterlacedImage(src.data(), 0, Desc(2, 4, ColorSpaceYuyv), dst.data()), 1);
    EXPECT_EQ(std::string(dst.begin(), dst.end()), "aaaaccccbbbbdddd");

    // Odd heights: F = H / 2 lines of each field, the last destination row is not written.
    std::mt19937 rng(29);
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{3, 5}, {8, 7}, {1, 1}, {6, 2}, {5, 0}, {0, 6}}) {
        const std::size_t line = 2 * static_cast<std::size_t>(w);
        const int f = h / 2;
        const Bytes in = RandomBytes(std::max<std::size_t>(line * h, 1), rng);
        Bytes out = RandomBytes(std::max<std::size_t>(line * h, 1), rng);
        Bytes expected = out;
        for (int i = 0; i < f; ++i) {
            std::copy_n(in.begin() + i * line, line, expected.begin() + 2 * i * line);
            std::copy_n(in.begin() + (f + i) * line, line, expected.begin() + (2 * i + 1) * line);
        }
        ASSERT_EQ(VideoProcessor::CompositeInterlacedImage(in.data(), in.size(), Desc(w, h, ColorSpaceYuyv),
                                                           out.data()), 1);
        EXPECT_EQ(out, expected) << w << "x" << h;
    }
}

TEST(VideoInterlaced, OtherDescriptionsAndBadArguments) {
    const Bytes src(64, 1);
    Bytes dst(64, 0xEE);
    // Another colour space: success, nothing written (even with sizes that would be refused).
    for (unsigned int code : {ColorSpaceRgb24, ColorSpaceI420, ColorSpaceRgb32, 0u})
        EXPECT_EQ(VideoProcessor::CompositeInterlacedImage(src.data(), 64, Desc(2, 4, code), dst.data()), 1) << code;
    EXPECT_EQ(VideoProcessor::CompositeInterlacedImage(src.data(), 64, Desc(-2, -4, ColorSpaceRgb24), dst.data()), 1);
    // Wrong kind or sub-kind, null pointers, negative sizes: failure.
    EXPECT_EQ(VideoProcessor::CompositeInterlacedImage(src.data(), 64, Desc(2, 4, ColorSpaceYuyv, 2), dst.data()), 0);
    EXPECT_EQ(VideoProcessor::CompositeInterlacedImage(src.data(), 64, Desc(2, 4, ColorSpaceYuyv, 1, 3), dst.data()),
              0);
    // A wrong kind fails even with a colour space that would otherwise be a successful no-op, so
    // the kind takes precedence over the colour space.
    EXPECT_EQ(VideoProcessor::CompositeInterlacedImage(src.data(), 64, Desc(2, 4, ColorSpaceRgb24, 0), dst.data()), 0);
    EXPECT_EQ(VideoProcessor::CompositeInterlacedImage(nullptr, 64, Desc(2, 4, ColorSpaceYuyv), dst.data()), 0);
    EXPECT_EQ(VideoProcessor::CompositeInterlacedImage(src.data(), 64, Desc(2, 4, ColorSpaceYuyv), nullptr), 0);
    EXPECT_EQ(VideoProcessor::CompositeInterlacedImage(src.data(), 64, Desc(-2, 4, ColorSpaceYuyv), dst.data()), 0);
    EXPECT_EQ(VideoProcessor::CompositeInterlacedImage(src.data(), 64, Desc(2, -4, ColorSpaceYuyv), dst.data()), 0);
    EXPECT_EQ(VideoProcessor::CompositeInterlacedImage(src.data(), 64, Desc(INT_MIN, 4, ColorSpaceYuyv), dst.data()),
              0);
    // Covers the successful calls as well as the refused ones: neither group may touch the
    // destination.
    EXPECT_EQ(dst, Bytes(64, 0xEE));
}

// ---- Scale -----------------------------------------------------------------------------------------

TEST(VideoScale, AlwaysFailsAndWritesNothing) {
    const Bytes src(64, 1);
    Bytes dst(64, 0xEE);
    for (unsigned int code : {ColorSpaceRgb24, ColorSpaceI420, ColorSpaceYuyv, 0u}) {
        EXPECT_EQ(VideoProcessor::Scale(src.data(), code, VideoRes{4, 4}, dst.data(), VideoRes{2, 2}), 0);
        // Equal source and destination sizes are refused too; the call does not fall back to a
        // plain copy.
        EXPECT_EQ(VideoProcessor::Scale(src.data(), code, VideoRes{4, 4}, dst.data(), VideoRes{4, 4}), 0);
    }
    // Null pointers and unusable sizes give the same 0 as good arguments, so the result says
    // nothing about which argument was at fault.
    EXPECT_EQ(VideoProcessor::Scale(nullptr, ColorSpaceRgb24, VideoRes{-1, -1}, nullptr, VideoRes{0, 0}), 0);
    EXPECT_EQ(dst, Bytes(64, 0xEE));
}

}  // namespace
}  // namespace Tarn
