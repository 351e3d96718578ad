// SSE4.1 level of the colour row kernels: the shared double-lane kernels in pairs of 128-bit lanes,
// and the exact integer RGB to YUV rows of ColorRowsSse41Rgb.cpp.
#include "video/ColorRows.h"

#if TARN_X86

#include "video/ColorRowsSse41.h"
#define TARN_SIMD_NS sse41

namespace Tarn::ColorRows::sse41 {
namespace {

// Four doubles and the operations the kernels use on them.
struct Lanes {
    struct Quad {
        __m128d lo, hi;
    };
    TARN_SIMD_TARGET static Quad Set(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
    // Four int32 to doubles (exact).
    TARN_SIMD_TARGET static Quad Cvt(__m128i v) { return {_mm_cvtepi32_pd(v), _mm_cvtepi32_pd(_mm_srli_si128(v, 8))}; }
    TARN_SIMD_TARGET static Quad Add(Quad a, Quad b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
    TARN_SIMD_TARGET static Quad Sub(Quad a, Quad b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
    TARN_SIMD_TARGET static Quad Mul(Quad a, Quad b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
    // Truncation toward zero to four int32.
    TARN_SIMD_TARGET static __m128i Trunc(Quad a) {
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a.lo), _mm_cvttpd_epi32(a.hi));
    }
};

}  // namespace
}  // namespace Tarn::ColorRows::sse41

#include "video/ColorRowsSimd.inc"

namespace Tarn::ColorRows {

constexpr Kernels Sse41Kernels{
    .Level = Cpu::Sse41,
    .Yuv420ToRgb24 = sse41::Yuv420ToRgb24,
    .YuyvToRgb24 = sse41::YuyvToRgb24,
    .Rgb24ToYuyv = sse41::Rgb24ToYuyvExact,
    .Rgb32ToYuyv = sse41::Rgb32ToYuyvExact,
    .Rgb24To420 = sse41::Rgb24To420Exact,
    .Rgb32To420 = sse41::Rgb32To420Exact,
    .PlanarToYuyv = sse41::PlanarToYuyv,
    .YuyvToPlanar = sse41::YuyvToPlanar,
    .Rgb24ToRgb32 = sse41::Rgb24ToRgb32,
    .Rgb32ToRgb24 = sse41::Rgb32ToRgb24,
};

}  // namespace Tarn::ColorRows

#undef TARN_SIMD_INLINE
#undef TARN_SIMD_TARGET

#endif
