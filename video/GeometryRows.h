// Row kernels of the geometry routines: byte exchanges within RGB24 rows and between rows.
#pragma once

#include "video/CpuDispatch.h"

#include <cstddef>

namespace Tarn::GeometryRows {

// Stride of an RGB24 bitmap row: 3 x width rounded up to a multiple of 4 bytes.
inline std::size_t BitmapStride(int width) {
    return (3 * static_cast<std::size_t>(width) + 3) & ~static_cast<std::size_t>(3);
}

// Exchanges the first and third byte of each of the `pixels` pixels at `row`.
void SwapRedBlue(unsigned char* row, std::size_t pixels, Cpu::Level level);

// Mirrors the `pixels` 3-byte pixels at `row` left to right.
void MirrorPixels(unsigned char* row, std::size_t pixels, Cpu::Level level);

// Exchanges `bytes` bytes between two rows that do not overlap.
void SwapBytes(unsigned char* a, unsigned char* b, std::size_t bytes);

// Copies `bytes` bytes of `src` to `dst` (which does not overlap it).
void CopyRow(unsigned char* dst, const unsigned char* src, std::size_t bytes, Cpu::Level level);

// Copies `bytes` bytes of `src` to both `dst0` and `dst1` (neither overlaps it).
void CopyRowTwice(unsigned char* dst0, unsigned char* dst1, const unsigned char* src, std::size_t bytes,
                  Cpu::Level level);

}  // namespace Tarn::GeometryRows
