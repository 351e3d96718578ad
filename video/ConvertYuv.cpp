// Conversions whose source is a YUV frame.
#include <tarn/VideoProcessor.h>

#include "platform/ColorConv.h"
#include "video/ColorRows.h"
#include "video/FrameLayout.h"

#include <climits>
#include <cstddef>

namespace Tarn {
namespace {

using std::ptrdiff_t;

// Planar 4:2:0 to RGB24; `first` and `second` are the chroma planes as they lie in the frame.
int Planar420ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height, int bottomUp, bool firstIsU) {
    // Two luma rows share one chroma row, so the loop hands the kernel two source rows, one row
    // each of U and V, and two output rows. Null buffers give 0, an empty picture 1.
    if (src == nullptr || dst == nullptr) return 0;
    if (height <= 0 || width <= 0) return 1;
    const FrameLayout::Planes420 planes = FrameLayout::Packed420ByChromaRows(width, height);
    const unsigned char* first = src + planes.FirstChroma;
    const unsigned char* second = src + planes.SecondChroma;
    // Exchanging the plane pointers is the whole difference between I420 (U first) and YV12 (V
    // first).
    const unsigned char* uPlane = firstIsU ? first : second;
    const unsigned char* vPlane = firstIsU ? second : first;
    const ptrdiff_t dstRow = FrameLayout::PackedStride(width, 3);
    const int pairs = width / 2;
    const auto& rows = ColorRows::Active();
    // A leftover last row has no chroma row of its own and is not written.
    for (int k = 0; k < height / 2; ++k) {
        // Widened before the row index is multiplied by a stride, so that the offset is computed
        // as ptrdiff_t and not as int.
        const ptrdiff_t r = 2 * static_cast<ptrdiff_t>(k);
        // Bottom-up output mirrors the row numbers. With height 6, source rows 0 and 1 go to rows
        // 5 and 4; with height 5, to rows 4 and 3, and it is destination row 0 that stays
        // unwritten.
        const ptrdiff_t out0 = bottomUp ? height - 1 - r : r;
        const ptrdiff_t out1 = bottomUp ? out0 - 1 : out0 + 1;
        rows.Yuv420ToRgb24(src + r * planes.LumaStride, src + (r + 1) * planes.LumaStride,
                           uPlane + k * planes.ChromaStride, vPlane + k * planes.ChromaStride, dst + out0 * dstRow,
                           dst + out1 * dstRow, pairs);
    }
    return 1;
}

}  // namespace

int VideoProcessor::ConvertYv12ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height) {
    if (src == nullptr || dst == nullptr) return 0;
    if (height <= 0 || width <= 0) return 1;
    const FrameLayout::Planes420 planes = FrameLayout::Packed420(width, height);
    // YV12 stores V before U, so the first chroma plane is V.
    const unsigned char* vPlane = src + planes.FirstChroma;
    const unsigned char* uPlane = src + planes.SecondChroma;
    const ptrdiff_t dstRow = FrameLayout::PackedStride(width, 2);
    const int pairs = width / 2;
    const auto& rows = ColorRows::Active();
    // A leftover last row has no chroma row of its own and is not written.
    for (int r = 0; r < (height & ~1); ++r) {
        // Rows 2k and 2k + 1 both take chroma row k, so the chroma is repeated vertically, not
        // interpolated.
        const ptrdiff_t k = r / 2;
        rows.PlanarToYuyv(src + r * planes.LumaStride, uPlane + k * planes.ChromaStride,
                          vPlane + k * planes.ChromaStride, dst + r * dstRow, pairs);
    }
    return 1;
}

int VideoProcessor::ConvertI420ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height) {
    if (src == nullptr || dst == nullptr) return 0;
    if (height <= 0 || width <= 0) return 1;
    // The platform routine takes the YUYV row length as an int.
    if (width > INT_MAX / 2) return 0;
    // The platform routine reports success as 0, while the methods here return 1 for it, so the
    // result is turned round. The strides passed are 2 * width for YUYV, width for luma and the
    // packed chroma layout is left to the routine.
    return Platform::I420toYUY2(dst, width, height, 2 * width, 0, 0, width, height, src, width, height, width, 0, 0,
                                width, height) == 0
               ? 1
               : 0;
}

int VideoProcessor::ConvertYv12ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                       int bottomUp) {
    // false names V as the first chroma plane, the YV12 order.
    return Planar420ToRgb24(src, dst, width, height, bottomUp, false);
}

int VideoProcessor::ConvertI420ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                       int bottomUp) {
    return Planar420ToRgb24(src, dst, width, height, bottomUp, true);
}

int VideoProcessor::ConvertYuyvToYv12(const unsigned char* src, unsigned char* dst, int width, int height) {
    if (src == nullptr || dst == nullptr) return 0;
    if (height <= 0 || width <= 0) return 1;
    const FrameLayout::Planes420 planes = FrameLayout::Packed420(width, height);
    unsigned char* vPlane = dst + planes.FirstChroma;
    unsigned char* uPlane = dst + planes.SecondChroma;
    const ptrdiff_t srcRow = FrameLayout::PackedStride(width, 2);
    const int pairs = width / 2;
    const auto& rows = ColorRows::Active();
    // Chroma comes from the odd rows alone; a leftover last row has no chroma row and is not written.
    for (int r = 0; r < (height & ~1); ++r) {
        // Chroma row k is taken from source row 2k + 1 and that of row 2k is dropped, with no
        // averaging: rows 0 and 1 both give luma, but only row 1 gives chroma row 0.
        const ptrdiff_t k = r / 2;
        const bool odd = (r % 2) != 0;
        // The null chroma pointers on even rows ask the kernel for luma alone, so a replacement
        // kernel must accept them.
        rows.YuyvToPlanar(src + r * srcRow, dst + r * planes.LumaStride,
                          odd ? uPlane + k * planes.ChromaStride : nullptr,
                          odd ? vPlane + k * planes.ChromaStride : nullptr, pairs);
    }
    return 1;
}

int VideoProcessor::ConvertYuyvToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                       int bottomUp) {
    if (src == nullptr || dst == nullptr) return 0;
    if (height <= 0 || width <= 0) return 1;
    const ptrdiff_t srcRow = FrameLayout::PackedStride(width, 2);
    const ptrdiff_t dstRow = FrameLayout::PackedStride(width, 3);
    const int pairs = width / 2;
    const auto& rows = ColorRows::Active();
    // YUYV rows carry their own chroma, so rows are converted singly and an odd last row is
    // written too, unlike in the planar conversions.
    for (int r = 0; r < height; ++r) {
        // For bottomUp with height 5, source row 0 goes to row 4 and row 4 to row 0.
        const int out = bottomUp ? height - 1 - r : r;
        rows.YuyvToRgb24(src + r * srcRow, dst + out * dstRow, pairs);
    }
    return 1;
}

}  // namespace Tarn
