// Helpers of the SSE4.1 colour row kernels, shared by ColorRowsSse41.cpp (the table and the
// double-lane kernels) and ColorRowsSse41Rgb.cpp (RGB to YUV). Library-internal; x86 only. Each of the
// two files undefines TARN_SIMD_TARGET and TARN_SIMD_INLINE at its end.
#pragma once

#include <immintrin.h>
#include <cstdint>

#define TARN_SIMD_TARGET __attribute__((target("sse4.1")))
#define TARN_SIMD_INLINE TARN_SIMD_TARGET inline __attribute__((always_inline))

namespace Tarn::ColorRows::sse41 {

// The RGB to YUV kernels of the level (ColorRowsSse41Rgb.cpp), for the table in ColorRowsSse41.cpp.
void Rgb24ToYuyvExact(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs);
void Rgb32ToYuyvExact(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs);
void Rgb24To420Exact(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1,
                     std::uint8_t* u, std::uint8_t* v, int pairs);
void Rgb32To420Exact(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1,
                     std::uint8_t* u, std::uint8_t* v, int pairs);

}  // namespace Tarn::ColorRows::sse41
