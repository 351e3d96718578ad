// Row kernels of the colour conversions, one table per SIMD level. Library-internal, not installed;
// the tests that prove every level against the colour equations link the static test build.
#pragma once

#include "video/ColorEquations.h"
#include "video/CpuDispatch.h"

#include <tarn/Config.h>

#include <cstdint>

namespace Tarn::ColorRows {

// --- The colour equations, in IEEE double arithmetic exactly as defined -------------------------
// Every kernel of every level must give these bytes for every input.

// Truncation toward zero, then clamping to 0..255.
inline std::uint8_t TruncClamp(double x) {
    const int t = static_cast<int>(x);
    return static_cast<std::uint8_t>(t < 0 ? 0 : (t > 255 ? 255 : t));
}

// The four chroma products of one (U, V) pair, shared by every pixel that uses the pair.
struct ChromaTerms {
    double ub;  // u * BlueFromU
    double ug;  // u * GreenFromU
    double vg;  // v * GreenFromV
    double vr;  // v * RedFromV
};

inline ChromaTerms MakeChromaTerms(int U, int V) {
    namespace E = ColorEquations;
    const double u = U - E::ChromaOffset;
    const double v = V - E::ChromaOffset;
    return {u * E::BlueFromU, u * E::GreenFromU, v * E::GreenFromV, v * E::RedFromV};
}

// One pixel: the bytes B, G, R.
inline void YuvToBgr(int Y, const ChromaTerms& c, std::uint8_t* bgr) {
    const double yTerm = static_cast<double>(Y - ColorEquations::LumaOffset) * ColorEquations::YScale;
    bgr[0] = TruncClamp(c.ub + yTerm);
    bgr[1] = TruncClamp((yTerm - c.vg) - c.ug);
    bgr[2] = TruncClamp(c.vr + yTerm);
}

inline std::uint8_t LumaOf(int B, int G, int R) {
    namespace E = ColorEquations;
    return TruncClamp(((E::LumaFromG * G + E::LumaFromR * R) + E::LumaFromB * B) + E::LumaOffset);
}

// Chroma of the averaged bytes (see ColorEquations::PairAverage and BlockAverage).
inline std::uint8_t CbOf(int Ba, int Ga, int Ra) {
    namespace E = ColorEquations;
    return TruncClamp((E::CbFromB * Ba - (E::CbFromG * Ga + E::CbFromR * Ra)) + E::ChromaOffset);
}

inline std::uint8_t CrOf(int Ba, int Ga, int Ra) {
    namespace E = ColorEquations;
    return TruncClamp(((E::CrFromR * Ra - E::CrFromG * Ga) - E::CrFromB * Ba) + E::ChromaOffset);
}

// --- Row kernels --------------------------------------------------------------------------------
// `pairs` is the number of horizontal pixel pairs (width / 2); rows never overlap.

struct Kernels {
    Cpu::Level Level;  // the level whose kernels these are
    // Two luma rows sharing one chroma row: pixels 2j and 2j+1 of y0 and y1 use u[j], v[j]; writes
    // 6 * pairs bytes B, G, R to each of bgr0 and bgr1.
    Cpu::Entry<void(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                    std::uint8_t* bgr0, std::uint8_t* bgr1, int pairs)>
        Yuv420ToRgb24;
    // YUYV row (4 * pairs bytes) to 6 * pairs bytes B, G, R.
    Cpu::Entry<void(const std::uint8_t* yuyv, std::uint8_t* bgr, int pairs)> YuyvToRgb24;
    // RGB24 (bpp 3) or RGB32 (bpp 4) row to YUYV, chroma from the pair averages.
    Cpu::Entry<void(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs)> Rgb24ToYuyv;
    Cpu::Entry<void(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs)> Rgb32ToYuyv;
    // Two RGB rows to two Y rows and one row each of U and V, chroma from the 2x2 block averages.
    Cpu::Entry<void(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1,
                    std::uint8_t* u, std::uint8_t* v, int pairs)>
        Rgb24To420;
    Cpu::Entry<void(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1,
                    std::uint8_t* u, std::uint8_t* v, int pairs)>
        Rgb32To420;
    // Planar row (Y, U, V) to a YUYV row.
    Cpu::Entry<void(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* yuyv, int pairs)>
        PlanarToYuyv;
    // YUYV row to its Y row; with u and v not null, also its chroma.
    Cpu::Entry<void(const std::uint8_t* yuyv, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, int pairs)>
        YuyvToPlanar;
    // Pixel copies; Rgb24ToRgb32 leaves the fourth byte of each destination pixel as it was.
    Cpu::Entry<void(const std::uint8_t* rgb24, std::uint8_t* rgb32, int pixels)> Rgb24ToRgb32;
    Cpu::Entry<void(const std::uint8_t* rgb32, std::uint8_t* rgb24, int pixels)> Rgb32ToRgb24;
};

// Kernels of a level (a level above Cpu::Supported() gives the supported one).
const Kernels& For(Cpu::Level level);
inline const Kernels& Active() { return For(Cpu::Active()); }

// The tables of the levels, each filled in its level's file: ColorRowsScalar.cpp, ColorRowsSse41.cpp
// and ColorRowsAvx2.cpp (the x86 levels on x86 only).
extern const Kernels ScalarKernels;
#if TARN_X86
extern const Kernels Sse41Kernels;
extern const Kernels Avx2Kernels;
#endif
#if TARN_ARM
extern const Kernels NeonKernels;  // ColorRowsNeon.cpp
#endif

}  // namespace Tarn::ColorRows
