// Row kernels of the geometry routines: byte exchanges within RGB24 rows and between rows.
#pragma once

#include "video/CpuDispatch.h"

#include <tarn/Config.h>

#include <cstddef>

namespace Tarn::GeometryRows {

// The kernels of a level.
struct Kernels {
    Cpu::Level Level;  // the level whose kernels these are
    // Exchanges the first and third byte of each of the `pixels` pixels at `row`.
    Cpu::Entry<void(unsigned char* row, std::size_t pixels)> SwapRedBlue;
    // Mirrors the `pixels` 3-byte pixels at `row` left to right.
    Cpu::Entry<void(unsigned char* row, std::size_t pixels)> MirrorPixels;
    // Copies `bytes` bytes from `src` to `dst0` and, unless it is null, to `dst1` (neither overlaps it).
    Cpu::Entry<void(unsigned char* dst0, unsigned char* dst1, const unsigned char* src, std::size_t bytes)> Copy;
};

// Kernels of a level (a level above Cpu::Supported() gives the supported one); the tables are filled
// in GeometryRows.cpp.
const Kernels& For(Cpu::Level level);

// Exchanges `bytes` bytes between two rows that do not overlap (one form for every level).
void SwapBytes(unsigned char* a, unsigned char* b, std::size_t bytes);

}  // namespace Tarn::GeometryRows
