// Runtime choice of the SIMD level used by the frame routines, and the shape of the per-level kernel
// tables. Library-internal, not installed, not exported: the tests and benchmarks that pin a level
// link the static test build (tarn-platform-common-internal).
//
// Every kernel family (colour rows, filter rows, geometry rows) has a table type with one Entry per
// kernel and one table per level, each filled in one place with designated initialisers; For(level)
// of the family picks the table (see Pick). The x86 levels' code is compiled where TARN_X86 is 1,
// the NEON level's where TARN_ARM is 1.
#pragma once

#include <tarn/Config.h>

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#define TARN_X86 1
#else
#define TARN_X86 0
#endif
#if defined(__aarch64__)
#define TARN_ARM 1
#else
#define TARN_ARM 0
#endif

namespace Tarn::Cpu {

// Levels are ranks within the build's architecture, so that caps, Pick and the level lists work alike
// everywhere: on x86 rank 1 is SSE4.1 and rank 2 AVX2; on AArch64 rank 1 is NEON (part of the
// architecture's baseline, so always supported there), which is why Neon equals Sse41, and there is
// no rank 2. Name gives the build's name of a rank.
enum Level : int { Scalar = 0, Sse41 = 1, Avx2 = 2, Neon = 1 };
inline constexpr int LevelCount = 3;

// Best level this processor and build support.
Level Supported();
// Level in use: the lowest of Supported(), the cap set by SetCap, and the TARN_CPU environment
// variable (scalar, sse41 or avx2; on AArch64 scalar or neon; read once, on first use).
Level Active();
// Caps the level for later calls; Avx2 removes the cap. Not for concurrent use with conversions.
void SetCap(Level cap);
// Lower-case name of a level ("scalar", "sse41", "avx2"; on AArch64 rank 1 is "neon").
const char* Name(Level level);

// A kernel of a table: it has no default, so a table that misses an entry does not compile; a null
// entry does not compile either (nullptr_t). Tables are constants (the constructor is consteval).
// KernelTablesTest checks every entry of every level besides.
template <typename F>
class Entry {
public:
    consteval Entry(F* kernel) : kernel_(kernel) {}
    Entry(std::nullptr_t) = delete;
    constexpr operator F*() const { return kernel_; }

private:
    F* kernel_;
};

// The table of a level from a family's per-level tables (indexed by level); a level above
// Supported() gives the supported one.
template <typename Table>
const Table& Pick(const Table* const (&tables)[LevelCount], Level level) {
    const Level supported = Supported();
    return *tables[level < supported ? level : supported];
}

}  // namespace Tarn::Cpu
