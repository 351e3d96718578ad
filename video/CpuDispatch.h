// Runtime choice of the SIMD level used by the frame routines. Library-internal, not installed:
// exported only so that the tests and benchmarks can pin a level.
#pragma once

#include <tarn/Config.h>

namespace Tarn::Cpu {

enum Level : int { Scalar = 0, Sse41 = 1, Avx2 = 2 };

// Best level this processor and build support.
TARN_API Level Supported();
// Level in use: the lowest of Supported(), the cap set by SetCap, and the TARN_CPU environment
// variable (scalar, sse41 or avx2; read once, on first use).
TARN_API Level Active();
// Caps the level for later calls; Avx2 removes the cap. Not for concurrent use with conversions.
TARN_API void SetCap(Level cap);
// Lower-case name of a level ("scalar", "sse41", "avx2").
TARN_API const char* Name(Level level);

}  // namespace Tarn::Cpu
