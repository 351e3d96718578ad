/*
 * Picks the SIMD rank at which the row kernels run. Detect asks the processor once and Supported
 * keeps the answer. Active takes the lowest of that, the environment's cap, also read once, and
 * g_cap, which SetCap may change between calls. A cap can therefore lower the level but not raise
 * it above what the processor runs.
 */
#include "video/CpuDispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Tarn::Cpu {
namespace {

Level Detect() {
#if TARN_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return Avx2;
    if (__builtin_cpu_supports("sse4.1")) return Sse41;
#elif TARN_ARM
    return Neon;
#endif
    return Scalar;
}

Level EnvironmentCap() {
    const char* value = std::getenv("TARN_CPU");
    if (value == nullptr) return Avx2;
    if (std::strcmp(value, "scalar") == 0) return Scalar;
#if TARN_ARM
    if (std::strcmp(value, "neon") == 0) return Neon;
#else
    if (std::strcmp(value, "sse41") == 0) return Sse41;
#endif
    // An unknown value sets no cap, since Avx2 is the highest rank.
    return Avx2;
}

Level Lower(Level a, Level b) { return a < b ? a : b; }

std::atomic<int> g_cap{Avx2};

}  // namespace

Level Supported() {
    static const Level level = Detect();
    return level;
}

Level Active() {
    static const Level environment = EnvironmentCap();
    return Lower(Lower(Supported(), environment), static_cast<Level>(g_cap.load(std::memory_order_relaxed)));
}

void SetCap(Level cap) { g_cap.store(cap, std::memory_order_relaxed); }

const char* Name(Level level) {
    switch (level) {
    case Avx2: return "avx2";
    case Sse41: return TARN_ARM ? "neon" : "sse41";  // rank 1 (Neon == Sse41)
    default: return "scalar";
    }
}

}  // namespace Tarn::Cpu
