// The readable reference: the colour equations pixel by pixel.
#include "video/ColorRows.h"

#include <cstring>

namespace Tarn::ColorRows {
namespace {

// Each pair index j covers a 2x2 block: one U and one V sample serve two pixels of y0 and the two
// below them in y1. For j = 3 that is luma 6 and 7 of both rows and output bytes 18 to 23. A count
// of 0 writes nothing.
void Yuv420ToRgb24(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                   std::uint8_t* bgr0, std::uint8_t* bgr1, int pairs) {
    for (int j = 0; j < pairs; ++j) {
        // The chroma terms depend only on U and V, so they are worked out once and shared by the
        // four pixels.
        const ChromaTerms c = MakeChromaTerms(u[j], v[j]);
        YuvToBgr(y0[2 * j], c, bgr0 + 6 * j);
        YuvToBgr(y0[2 * j + 1], c, bgr0 + 6 * j + 3);
        YuvToBgr(y1[2 * j], c, bgr1 + 6 * j);
        YuvToBgr(y1[2 * j + 1], c, bgr1 + 6 * j + 3);
    }
}

// Four bytes in, Y U Y V, give six bytes out: pair 1 reads bytes 4 to 7 and writes bytes 6 to 11.
void YuyvToRgb24(const std::uint8_t* yuyv, std::uint8_t* bgr, int pairs) {
    for (int j = 0; j < pairs; ++j) {
        const std::uint8_t* p = yuyv + 4 * j;
        const ChromaTerms c = MakeChromaTerms(p[1], p[3]);
        YuvToBgr(p[0], c, bgr + 6 * j);
        YuvToBgr(p[2], c, bgr + 6 * j + 3);
    }
}

// Bpp is only the pixel stride, 3 or 4; with 4, the last byte of each pixel is never read. The
// NEON version hands its last pairs to this code, so both must average and round alike.
template <int Bpp>
void RgbToYuyv(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs) {
    for (int j = 0; j < pairs; ++j) {
        const std::uint8_t* p0 = rgb + 2 * Bpp * j;
        const std::uint8_t* p1 = p0 + Bpp;
        // The colours are averaged first and the chroma equations run once on the integer
        // averages; averaging two finished chroma values could round differently.
        const int Ba = ColorEquations::PairAverage(p0[0], p1[0]);
        const int Ga = ColorEquations::PairAverage(p0[1], p1[1]);
        const int Ra = ColorEquations::PairAverage(p0[2], p1[2]);
        std::uint8_t* o = yuyv + 4 * j;
        o[0] = LumaOf(p0[0], p0[1], p0[2]);
        o[1] = CbOf(Ba, Ga, Ra);
        o[2] = LumaOf(p1[0], p1[1], p1[2]);
        o[3] = CrOf(Ba, Ga, Ra);
    }
}

template <int Bpp>
void RgbTo420(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1, std::uint8_t* u,
              std::uint8_t* v, int pairs) {
    for (int j = 0; j < pairs; ++j) {
        // a and b are neighbours in the upper row, c and d the pixels below them. For Bpp = 3 and
        // j = 2, a starts at byte 12 and b at byte 15.
        const std::uint8_t* a = rgb0 + 2 * Bpp * j;
        const std::uint8_t* b = a + Bpp;
        const std::uint8_t* c = rgb1 + 2 * Bpp * j;
        const std::uint8_t* d = c + Bpp;
        y0[2 * j] = LumaOf(a[0], a[1], a[2]);
        y0[2 * j + 1] = LumaOf(b[0], b[1], b[2]);
        y1[2 * j] = LumaOf(c[0], c[1], c[2]);
        y1[2 * j + 1] = LumaOf(d[0], d[1], d[2]);
        const int Ba = ColorEquations::BlockAverage(a[0], b[0], c[0], d[0]);
        const int Ga = ColorEquations::BlockAverage(a[1], b[1], c[1], d[1]);
        const int Ra = ColorEquations::BlockAverage(a[2], b[2], c[2], d[2]);
        u[j] = CbOf(Ba, Ga, Ra);
        v[j] = CrOf(Ba, Ga, Ra);
    }
}

void PlanarToYuyv(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* yuyv, int pairs) {
    for (int j = 0; j < pairs; ++j) {
        yuyv[4 * j] = y[2 * j];
        yuyv[4 * j + 1] = u[j];
        yuyv[4 * j + 2] = y[2 * j + 1];
        yuyv[4 * j + 3] = v[j];
    }
}

void YuyvToPlanar(const std::uint8_t* yuyv, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, int pairs) {
    for (int j = 0; j < pairs; ++j) {
        y[2 * j] = yuyv[4 * j];
        y[2 * j + 1] = yuyv[4 * j + 2];
    }
    // Luma is already written here, so a null u or v gives a luma-only copy; if just one is null,
    // the other plane is left untouched too.
    if (u == nullptr || v == nullptr) return;
    for (int j = 0; j < pairs; ++j) {
        u[j] = yuyv[4 * j + 1];
        v[j] = yuyv[4 * j + 3];
    }
}

void Rgb24ToRgb32(const std::uint8_t* rgb24, std::uint8_t* rgb32, int pixels) {
    // Copies three bytes per pixel, so the fourth destination byte keeps its old value.
    for (int i = 0; i < pixels; ++i) std::memcpy(rgb32 + 4 * i, rgb24 + 3 * i, 3);
}

void Rgb32ToRgb24(const std::uint8_t* rgb32, std::uint8_t* rgb24, int pixels) {
    for (int i = 0; i < pixels; ++i) std::memcpy(rgb24 + 3 * i, rgb32 + 4 * i, 3);
}

}  // namespace

constexpr Kernels ScalarKernels{
    .Level = Cpu::Scalar,
    .Yuv420ToRgb24 = Yuv420ToRgb24,
    .YuyvToRgb24 = YuyvToRgb24,
    .Rgb24ToYuyv = RgbToYuyv<3>,
    .Rgb32ToYuyv = RgbToYuyv<4>,
    .Rgb24To420 = RgbTo420<3>,
    .Rgb32To420 = RgbTo420<4>,
    .PlanarToYuyv = PlanarToYuyv,
    .YuyvToPlanar = YuyvToPlanar,
    .Rgb24ToRgb32 = Rgb24ToRgb32,
    .Rgb32ToRgb24 = Rgb32ToRgb24,
};

const Kernels& For(Cpu::Level level) {
#if TARN_X86
    static constexpr const Kernels* tables[Cpu::LevelCount] = {&ScalarKernels, &Sse41Kernels, &Avx2Kernels};
#elif TARN_ARM
    // Rank 2 is not an AArch64 level (Pick never reaches it there).
    static constexpr const Kernels* tables[Cpu::LevelCount] = {&ScalarKernels, &NeonKernels, &NeonKernels};
#else
    // The scalar table fills every slot, so any level resolves to a usable table.
    static constexpr const Kernels* tables[Cpu::LevelCount] = {&ScalarKernels, &ScalarKernels, &ScalarKernels};
#endif
    return Cpu::Pick(tables, level);
}

}  // namespace Tarn::ColorRows
