// Helpers of the AVX2 colour row kernels, shared by ColorRowsAvx2.cpp (YUV to RGB and the
// double-lane kernels) and ColorRowsAvx2Rgb.cpp (RGB to YUV). Library-internal; x86 only. Each of the
// two files undefines TARN_SIMD_TARGET and TARN_SIMD_INLINE at its end.
#pragma once

#include <immintrin.h>
#include <cstdint>

#define TARN_SIMD_TARGET __attribute__((target("avx2")))
#define TARN_SIMD_INLINE TARN_SIMD_TARGET inline __attribute__((always_inline))

namespace Tarn::ColorRows::avx2 {
namespace {

// A constant in all 16-bit lanes, made through an empty asm: otherwise the compiler rebuilds the
// constants of a kernel in registers every step and turns products by them into shifts and adds;
// this way they are made once per row and stay in registers or are read from the stack.
TARN_SIMD_INLINE __m256i Opaque16(int x) {
    __m256i v = _mm256_set1_epi16(static_cast<short>(x));
    __asm__("" : "+x"(v));
    return v;
}

// A constant vector in memory (both 128-bit lanes as given).
struct Mask32 {
    alignas(32) signed char b[32];
};

TARN_SIMD_INLINE __m256i Load(const Mask32& m) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(m.b)); }
TARN_SIMD_INLINE __m256i Shuffle32(__m256i v, const Mask32& m) { return _mm256_shuffle_epi8(v, Load(m)); }

constexpr Mask32 Repeat4(int a, int b, int c, int d) {
    Mask32 m{};
    const int v[4] = {a, b, c, d};
    for (int j = 0; j < 32; ++j) m.b[j] = static_cast<signed char>(v[j % 4]);
    return m;
}

}  // namespace

// The RGB to YUV kernels of the level (ColorRowsAvx2Rgb.cpp), for the table in ColorRowsAvx2.cpp.
void Rgb24ToYuyvExact(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs);
void Rgb32ToYuyvExact(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs);
void Rgb24To420Exact(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1,
                     std::uint8_t* u, std::uint8_t* v, int pairs);
void Rgb32To420Exact(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1,
                     std::uint8_t* u, std::uint8_t* v, int pairs);

}  // namespace Tarn::ColorRows::avx2
