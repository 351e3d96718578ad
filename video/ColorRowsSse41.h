// Helpers of the SSE4.1 colour row kernels, shared by ColorRowsSse41.cpp (the table and the
// double-lane kernels) and ColorRowsSse41Rgb.cpp (RGB to YUV). Library-internal; x86 only. Each of the
// two files undefines TARN_SIMD_TARGET and TARN_SIMD_INLINE at its end.
#pragma once

#include <immintrin.h>
#include <cstdint>

#define TARN_SIMD_TARGET __attribute__((target("sse4.1")))
#define TARN_SIMD_INLINE TARN_SIMD_TARGET inline __attribute__((always_inline))

namespace Tarn::ColorRows::sse41 {
namespace {

// A constant in all 16-bit lanes, made through an empty asm so that it is made once per row (see
// Opaque16 in ColorRowsAvx2.h).
TARN_SIMD_INLINE __m128i Opaque16(int x) {
    __m128i v = _mm_set1_epi16(static_cast<short>(x));
    __asm__("" : "+x"(v));
    return v;
}

// A constant vector in memory.
struct Mask16 {
    alignas(16) signed char b[16];
};

TARN_SIMD_INLINE __m128i Load(const Mask16& m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m.b)); }
TARN_SIMD_INLINE __m128i Shuffle16(__m128i v, const Mask16& m) { return _mm_shuffle_epi8(v, Load(m)); }

constexpr Mask16 Repeat4(int a, int b, int c, int d) {
    Mask16 m{};
    const int v[4] = {a, b, c, d};
    for (int j = 0; j < 16; ++j) m.b[j] = static_cast<signed char>(v[j % 4]);
    return m;
}

}  // namespace

// The RGB to YUV kernels of the level (ColorRowsSse41Rgb.cpp), for the table in ColorRowsSse41.cpp.
void Rgb24ToYuyvExact(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs);
void Rgb32ToYuyvExact(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs);
void Rgb24To420Exact(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1,
                     std::uint8_t* u, std::uint8_t* v, int pairs);
void Rgb32To420Exact(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1,
                     std::uint8_t* u, std::uint8_t* v, int pairs);

}  // namespace Tarn::ColorRows::sse41
