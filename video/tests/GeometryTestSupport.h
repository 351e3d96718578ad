// Helpers of the geometry and filter tests: bitmap strides, random pictures, and running a check at
// every processor level this machine has.
#pragma once

#include "video/CpuDispatch.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

namespace Tarn::TestSupport {

inline std::size_t BitmapStride(int width) { return (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3}; }

inline std::vector<unsigned char> RandomBytes(std::size_t n, std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<unsigned char> v(n);
    for (auto& b : v) b = static_cast<unsigned char>(byte(rng));
    return v;
}

// Runs check(levelName) once per level from scalar up to the best this processor supports (and
// TARN_CPU allows), with the frame routines capped at that level; the cap is lifted afterwards.
template <typename Check>
void ForEachLevel(Check check) {
    Cpu::SetCap(Cpu::Avx2);
    const Cpu::Level best = Cpu::Active();
    for (int l = Cpu::Scalar; l <= best; ++l) {
        const auto level = static_cast<Cpu::Level>(l);
        Cpu::SetCap(level);
        ASSERT_EQ(Cpu::Active(), level);
        check(Cpu::Name(level));
        if (::testing::Test::HasFatalFailure()) break;
    }
    Cpu::SetCap(Cpu::Avx2);
}

}  // namespace Tarn::TestSupport
