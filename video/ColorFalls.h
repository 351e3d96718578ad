// The places where the double equations of YUV to RGB fall just below an integer colour value:
// the integer kernels that find a colour exactly at an integer (AVX2, SSE4.1) correct those pixels
// from this table. Library-internal; built once, on first use, with the baseline instruction set.
#pragma once

#include <cstdint>

namespace Tarn::ColorRows {

// The pixels where the double equations fall just below an integer colour value n in 1..255, so
// that they truncate to n - 1 where the keyed form gives n; found once from the equations. Per
// colour the integer values repeat in Y with period 500 (blue) or 250 (red, green), so a chroma
// value has at most one such Y per class Y / 2 mod 2 (Y and Y + 250 differ in that bit; blue needs
// no class). About one pixel in 700 of random frames.
struct Falls {
    std::uint16_t blue[256];    // by U: the Y, or 256
    std::uint16_t red[512];     // by V << 1 | class: the Y, or 256
    std::uint64_t green[2048];  // bit U << 9 | V << 1 | class, where n is a multiple of 1000
    // The three terms of the green numerator (by Y, U, V) mod 1000, each r as floor(65.536 r). As
    // 65.536 * 1000 = 2^16, their sum mod 2^16 is 0 to 2 below 0 where n is a multiple of 1000, and
    // above 62 elsewhere.
    std::uint16_t greenY[256], greenU[256], greenV[256];
};

inline unsigned Bit(const std::uint64_t* bits, unsigned i) { return static_cast<unsigned>(bits[i >> 6] >> (i & 63)) & 1u; }

// The table, made from the equations on the first call (thread-safe).
const Falls& FallsTable();

}  // namespace Tarn::ColorRows
