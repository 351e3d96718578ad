// Row kernels of the filters and picture adjustments.
//
// Filtering: a row of packed 3-byte pixels is filtered byte by byte, each byte against the same byte of
// its eight neighbours (3 bytes to the left and right, one row above and below). The exact form sums in
// 64 bits, so any kernel is defined. Kernels whose entries are small enough (the built-in ones among
// them) also run in 16-bit vector lanes, with the division by the kernel sum done as a multiply-high
// that is exact on every sum such a kernel can produce.
#pragma once

#include "video/CpuDispatch.h"

#include <tarn/Config.h>

#include <cstddef>
#include <cstdint>

namespace Tarn::FilterRows {

// Result of one filtered byte from its nine neighbourhood bytes (row-major, as the kernel): the sum of
// products, divided by the kernel sum unless that is 0 or 1 (truncating toward zero), clamped to 0..255.
inline unsigned char FilterByteExact(const int* kernel, long long divisor, const unsigned char* const* rows,
                                     std::size_t at) {
    long long acc = 0;
    for (int r = 0; r < 3; ++r) {
        const unsigned char* p = rows[r] + at;
        acc += static_cast<long long>(kernel[3 * r]) * p[-3] + static_cast<long long>(kernel[3 * r + 1]) * p[0] +
               static_cast<long long>(kernel[3 * r + 2]) * p[3];
    }
    if (divisor != 0 && divisor != 1) acc /= divisor;
    return static_cast<unsigned char>(acc < 0 ? 0 : (acc > 255 ? 255 : acc));
}

// How a kernel is applied. Sixteen-bit lanes are used when the sum of the absolute entries is at most
// 128 (every partial sum then lies within +-32640) and the division is exact as a multiply-high.
struct Plan {
    long long Divisor = 0;         // the kernel sum, as the exact form divides by it
    bool Vector = false;           // the 16-bit form applies
    std::int16_t Weights[9] = {};  // the kernel, negated when its sum is negative
    bool Divide = false;           // divide by Magnitude (>= 2); otherwise only clamp
    int Magnitude = 0;             // |kernel sum|
    std::uint16_t Multiplier = 0;  // ceil(65536 / Magnitude)
    std::int16_t Limit = 0;        // sums are clamped to 0..Limit before the multiply-high
};

// A positive divisor d (>= 2) as multiply-high: for 0 <= a <= limit, (a * ceil(65536 / d)) >> 16 equals
// a / d when a * (ceil(65536 / d) * d - 65536) < 65536. Sums of 256 d or more give 255 or more either
// way, so limit = 256 d - 1 loses nothing. Returns false when the multiplier is not exact on 0..limit.
constexpr bool MakeDivision(int d, std::uint16_t& multiplier, std::int16_t& limit) {
    if (d < 2 || d > 128) return false;
    const long long m = (65536 + d - 1) / d;
    const long long error = m * d - 65536;
    const long long top = 256LL * d - 1 < 32767 ? 256LL * d - 1 : 32767;
    if (top * error >= 65536) return false;
    multiplier = static_cast<std::uint16_t>(m);
    limit = static_cast<std::int16_t>(top);
    return true;
}

Plan MakePlan(const int* kernel);

// The 16-bit form's result for one 16-bit sum of weighted bytes (a scalar statement of the vector code).
constexpr unsigned char VectorResult(int acc, const Plan& plan) {
    if (plan.Divide) {
        acc = acc < 0 ? 0 : (acc > plan.Limit ? plan.Limit : acc);
        acc = static_cast<int>((static_cast<unsigned>(acc) * plan.Multiplier) >> 16);
    }
    return static_cast<unsigned char>(acc < 0 ? 0 : (acc > 255 ? 255 : acc));
}

// The kernels of a level.
struct Kernels {
    Cpu::Level Level;  // the level whose kernels these are
    // Writes bytes 3 .. rowBytes - 4 of `out` from the three source rows rows[0..2] (all rowBytes
    // long). The vector levels need plan.Vector.
    Cpu::Entry<void(const unsigned char* const* rows, unsigned char* out, std::size_t rowBytes, const int* kernel,
                    const Plan& plan)>
        FilterRow;
    // dst[i] = clamp(src[i] + offset) for offset in -255..255. src may equal dst.
    Cpu::Entry<void(const unsigned char* src, unsigned char* dst, std::size_t bytes, int offset)> AddOffset;
    // Contrast with c = 2 x level - 255, any value. src may equal dst.
    Cpu::Entry<void(const unsigned char* src, unsigned char* dst, std::size_t bytes, long long c)> Contrast;
};

// Kernels of a level (a level above Cpu::Supported() gives the supported one); the tables are filled
// in FilterRows.cpp.
const Kernels& For(Cpu::Level level);

// Writes bytes 3 .. rowBytes - 4 of `out` from the three source rows (all rowBytes long), by the
// kernel of `level` where the plan allows it and by the exact form otherwise.
void FilterRow(const unsigned char* above, const unsigned char* own, const unsigned char* below, unsigned char* out,
               std::size_t rowBytes, const int* kernel, const Plan& plan, Cpu::Level level);

}  // namespace Tarn::FilterRows
