// AVX2 level of the colour row kernels: doubles in 256-bit lanes.
#include "video/ColorRows.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define TARN_SIMD_TARGET __attribute__((target("avx2")))
#define TARN_SIMD_NS avx2

namespace Tarn::ColorRows::avx2 {
namespace {

// Four doubles and the operations the kernels use on them. No FMA: products and sums round apart.
struct Lanes {
    using Quad = __m256d;
    TARN_SIMD_TARGET static Quad Set(double x) { return _mm256_set1_pd(x); }
    TARN_SIMD_TARGET static Quad Cvt(__m128i v) { return _mm256_cvtepi32_pd(v); }
    TARN_SIMD_TARGET static Quad Add(Quad a, Quad b) { return _mm256_add_pd(a, b); }
    TARN_SIMD_TARGET static Quad Sub(Quad a, Quad b) { return _mm256_sub_pd(a, b); }
    TARN_SIMD_TARGET static Quad Mul(Quad a, Quad b) { return _mm256_mul_pd(a, b); }
    TARN_SIMD_TARGET static __m128i Trunc(Quad a) { return _mm256_cvttpd_epi32(a); }
};

}  // namespace
}  // namespace Tarn::ColorRows::avx2

#include "video/ColorRowsSimd.inc"

namespace Tarn::ColorRows {
const Kernels& Avx2Kernels()
{
    static const Kernels kernels = avx2::MakeTable();
    return kernels;
}
}  // namespace Tarn::ColorRows

#else

namespace Tarn::ColorRows {
const Kernels& Avx2Kernels() { return ScalarKernels(); }
}  // namespace Tarn::ColorRows

#endif
