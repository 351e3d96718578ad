// Conversions whose source is an RGB frame.
#include <tarn/VideoProcessor.h>

#include "video/ColorRows.h"
#include "video/FrameLayout.h"

#include <cstddef>

namespace Tarn {
namespace {

using std::ptrdiff_t;

using FrameLayout::PackedStride;

using Row420 = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::uint8_t*, std::uint8_t*,
                        std::uint8_t*, int);

// Works on pairs of rows: one kernel call reads source rows 2k and 2k + 1 and writes two luma rows
// and one row of each chroma plane. A null buffer gives 0, an empty picture 1. With width 5 and
// height 5, pairs is 2 and k takes 0 and 1, so the last source row is not read.
int RgbTo420(const unsigned char* src, unsigned char* dst, int width, int height, const tagSIZE* dstSize, int srcStride,
             int dstStride, int bpp, bool firstIsU, Row420 row) {
    if (src == nullptr || dst == nullptr) return 0;
    // Only -1 stands for packed rows. Another negative stride is used as it is and walks backwards
    // through memory from src, which must then point at the row to be read first.
    const ptrdiff_t srcStep = srcStride == -1 ? PackedStride(width, bpp) : srcStride;
    const ptrdiff_t dstStep = dstStride == -1 ? width : dstStride;
    // planeHeight places the chroma planes while height limits the rows converted. With height 480
    // and dstSize->cy 576, the planes are laid out for 576 luma rows but only 480 are filled. Only
    // cy is read from dstSize; the row distance comes from dstStride.
    const ptrdiff_t planeHeight = dstSize != nullptr ? dstSize->cy : height;
    const int pairs = width / 2;
    // Nothing to convert: no plane pointer is formed, since a size without pixels may place one
    // anywhere.
    if (height <= 0 || pairs <= 0) return 1;
    const FrameLayout::Planes420 planes = FrameLayout::Strided420(dstStep, planeHeight);
    unsigned char* first = dst + planes.FirstChroma;
    unsigned char* second = dst + planes.SecondChroma;
    // I420 keeps U in the first chroma plane and YV12 keeps V there. The kernel takes U before V,
    // so exchanging the pointers here lets one kernel serve both layouts.
    unsigned char* uPlane = firstIsU ? first : second;
    unsigned char* vPlane = firstIsU ? second : first;
    for (ptrdiff_t k = 0; k < height / 2; ++k) {
        const unsigned char* s0 = src + 2 * k * srcStep;
        unsigned char* y0 = dst + 2 * k * planes.LumaStride;
        row(s0, s0 + srcStep, y0, y0 + planes.LumaStride, uPlane + k * planes.ChromaStride,
            vPlane + k * planes.ChromaStride, pairs);
    }
    return 1;
}

using RowFn = void (*)(const std::uint8_t*, std::uint8_t*, int);

// `height` rows through a one-row kernel that takes `count` units per row; rows lie srcStep and
// dstStep bytes apart.
int EachRow(const unsigned char* src, unsigned char* dst, int width, int height, ptrdiff_t srcStep, ptrdiff_t dstStep,
            int count, RowFn row) {
    if (src == nullptr || dst == nullptr) return 0;
    // An empty picture counts as success and leaves dst untouched.
    if (height <= 0 || width <= 0) return 1;
    for (ptrdiff_t r = 0; r < height; ++r) row(src + r * srcStep, dst + r * dstStep, count);
    return 1;
}

}  // namespace

// A YUYV unit is two pixels in four bytes, hence the count of width / 2; a width of 5 gives 2
// units.
int VideoProcessor::ConvertRgb24ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height) {
    return EachRow(src, dst, width, height, PackedStride(width, 3), PackedStride(width, 2), width / 2,
                   ColorRows::Active().Rgb24ToYuyv);
}

int VideoProcessor::ConvertRgb32ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height,
                                       int srcStride, int dstStride) {
    // The two strides default independently, so a caller may give one and leave the other at -1.
    return EachRow(src, dst, width, height, srcStride == -1 ? PackedStride(width, 4) : srcStride,
                   dstStride == -1 ? PackedStride(width, 2) : dstStride, width / 2, ColorRows::Active().Rgb32ToYuyv);
}

int VideoProcessor::ConvertRgb24ToYv12(const unsigned char* src, unsigned char* dst, int width, int height,
                                       const tagSIZE* /*srcSize*/, const tagSIZE* dstSize, int srcStride,
                                       int dstStride) {
    // The 3 bytes per pixel and the Rgb24 kernel belong together: the first sets the default
    // source stride, the second how a row is read. false puts V in the first chroma plane. srcSize
    // has no effect.
    return RgbTo420(src, dst, width, height, dstSize, srcStride, dstStride, 3, false, ColorRows::Active().Rgb24To420);
}

int VideoProcessor::ConvertRgb24ToI420(const unsigned char* src, unsigned char* dst, int width, int height,
                                       const tagSIZE* /*srcSize*/, const tagSIZE* dstSize, int srcStride,
                                       int dstStride) {
    return RgbTo420(src, dst, width, height, dstSize, srcStride, dstStride, 3, true, ColorRows::Active().Rgb24To420);
}

int VideoProcessor::ConvertRgb32ToYv12(const unsigned char* src, unsigned char* dst, int width, int height,
                                       const tagSIZE* /*srcSize*/, const tagSIZE* dstSize, int srcStride,
                                       int dstStride) {
    return RgbTo420(src, dst, width, height, dstSize, srcStride, dstStride, 4, false, ColorRows::Active().Rgb32To420);
}

int VideoProcessor::ConvertRgb24ToRgb32(const unsigned char* src, unsigned char* dst, int width, int height) {
    // The kernels between RGB formats count single pixels, so an odd width is converted whole.
    return EachRow(src, dst, width, height, PackedStride(width, 3), PackedStride(width, 4), width,
                   ColorRows::Active().Rgb24ToRgb32);
}

int VideoProcessor::ConvertRgb32ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height) {
    return EachRow(src, dst, width, height, PackedStride(width, 4), PackedStride(width, 3), width,
                   ColorRows::Active().Rgb32ToRgb24);
}

}  // namespace Tarn
