// NEON level of the colour row kernels (AArch64, where NEON is baseline). Exact integer forms of the
// colour equations in 32-bit lanes: every value is offset + floor(N / 1000) for the integer numerator
// N of ColorEquations.h (clamped for YUV to RGB, where trunc and floor agree on the clamped result).
// Where N / 1000 is not an integer its distance to the next integer is at least 0.001, far above the
// rounding error of the double equations, so they truncate to the same value; where N is a multiple
// of 1000 other than 0 the double result may fall just below the integer, and those values are
// flagged and rewritten by the reference equations (N = 0 is exact). The quotient comes from a
// single-precision product corrected by its remainder. Rows are walked 8 or 16 pairs at a time; the
// last pairs of a row go through the reference. No load or store reaches past the row.
#include "video/ColorRows.h"

#if TARN_ARM

#include "video/ColorEquations.h"

#include <arm_neon.h>

#include <cstring>

namespace Tarn::ColorRows {
namespace neon {
namespace {

namespace Eq = ColorEquations;

// floor(n / 1000) of four signed lanes (|n| < 2^22) and the lanes where n is a nonzero multiple of
// 1000. The single-precision quotient is within 0.0005 of n / 1000, so its floor is off by at most
// one, toward either side of an integer; one remainder check each way puts it right.
struct Quotient {
    int32x4_t q;
    uint32x4_t whole;  // all ones where the remainder is 0 and n is not
};
inline Quotient Thousandths(int32x4_t n)
{
    const int32x4_t thousand = vdupq_n_s32(1000);
    int32x4_t q = vcvtmq_s32_f32(vmulq_f32(vcvtq_f32_s32(n), vdupq_n_f32(0.001f)));
    int32x4_t r = vmlsq_s32(n, q, thousand);
    q = vsubq_s32(q, vreinterpretq_s32_u32(vcgeq_s32(r, thousand)));
    q = vaddq_s32(q, vreinterpretq_s32_u32(vcltzq_s32(r)));
    r = vmlsq_s32(n, q, thousand);
    return {q, vbicq_u32(vceqzq_s32(r), vceqzq_s32(n))};
}

inline int16x8_t Widen(uint8x8_t v) { return vreinterpretq_s16_u16(vmovl_u8(v)); }

// --- YUV to RGB ------------------------------------------------------------------------------------

// Per pair: the chroma parts of the three numerators, 1000 times the colour's chroma term.
struct Chroma {
    int32x4_t b[2], g[2], r[2];
};
inline Chroma MakeChroma(uint8x8_t U, uint8x8_t V)
{
    const int16x8_t u = vsubq_s16(Widen(U), vdupq_n_s16(Eq::ChromaOffset));
    const int16x8_t v = vsubq_s16(Widen(V), vdupq_n_s16(Eq::ChromaOffset));
    Chroma c;
    c.b[0] = vmull_n_s16(vget_low_s16(u), Eq::BlueFromUN);
    c.b[1] = vmull_high_n_s16(u, Eq::BlueFromUN);
    c.r[0] = vmull_n_s16(vget_low_s16(v), Eq::RedFromVN);
    c.r[1] = vmull_high_n_s16(v, Eq::RedFromVN);
    c.g[0] = vmlal_n_s16(vmull_n_s16(vget_low_s16(v), -Eq::GreenFromVN), vget_low_s16(u), -Eq::GreenFromUN);
    c.g[1] = vmlal_high_n_s16(vmull_high_n_s16(v, -Eq::GreenFromVN), u, -Eq::GreenFromUN);
    return c;
}

// One colour of eight pixels (one parity of eight pairs), clamped; `redo` collects the pixels whose
// double value may fall below the integer floor(N / 1000).
inline uint8x8_t Colour(const int32x4_t y[2], const int32x4_t c[2], uint16x8_t& redo)
{
    const Quotient a = Thousandths(vaddq_s32(y[0], c[0])), b = Thousandths(vaddq_s32(y[1], c[1]));
    redo = vorrq_u16(redo, vcombine_u16(vmovn_u32(a.whole), vmovn_u32(b.whole)));
    return vqmovun_s16(vcombine_s16(vmovn_s32(a.q), vmovn_s32(b.q)));
}

// Eight pairs: pixels 2j (even) and 2j + 1 (odd) with chroma j, to 48 bytes B, G, R; then the
// flagged pixels again by the reference: fix(k, parity) for pixel 2k + parity.
template <typename Fix>
inline void EightPairs(uint8x8_t even, uint8x8_t odd, const Chroma& c, std::uint8_t* bgr, Fix fix)
{
    uint8x8_t colour[2][3];
    uint16x8_t redo[2] = {vdupq_n_u16(0), vdupq_n_u16(0)};
    for (int parity = 0; parity < 2; ++parity) {
        const int16x8_t Y = vsubq_s16(Widen(parity == 0 ? even : odd), vdupq_n_s16(Eq::LumaOffset));
        const int32x4_t y[2] = {vmull_n_s16(vget_low_s16(Y), Eq::YScaleN), vmull_high_n_s16(Y, Eq::YScaleN)};
        colour[parity][0] = Colour(y, c.b, redo[parity]);
        colour[parity][1] = Colour(y, c.g, redo[parity]);
        colour[parity][2] = Colour(y, c.r, redo[parity]);
    }
    uint8x16x3_t out;
    for (int k = 0; k < 3; ++k)
        out.val[k] = vcombine_u8(vzip1_u8(colour[0][k], colour[1][k]), vzip2_u8(colour[0][k], colour[1][k]));
    vst3q_u8(bgr, out);
    if (vmaxvq_u16(vorrq_u16(redo[0], redo[1])) == 0)
        return;
    std::uint16_t flags[2][8];
    vst1q_u16(flags[0], redo[0]);
    vst1q_u16(flags[1], redo[1]);
    for (int k = 0; k < 8; ++k)
        for (int parity = 0; parity < 2; ++parity)
            if (flags[parity][k] != 0)
                fix(k, parity);
}

void Yuv420ToRgb24(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                   std::uint8_t* bgr0, std::uint8_t* bgr1, int pairs)
{
    int j = 0;
    for (; j + 8 <= pairs; j += 8) {
        const Chroma c = MakeChroma(vld1_u8(u + j), vld1_u8(v + j));
        const uint8x8x2_t a = vld2_u8(y0 + 2 * j), b = vld2_u8(y1 + 2 * j);
        const auto fix = [&](const std::uint8_t* y, std::uint8_t* bgr) {
            return [=](int k, int parity) {
                const int at = 2 * (j + k) + parity;
                YuvToBgr(y[at], MakeChromaTerms(u[j + k], v[j + k]), bgr + 3 * at);
            };
        };
        EightPairs(a.val[0], a.val[1], c, bgr0 + 6 * j, fix(y0, bgr0));
        EightPairs(b.val[0], b.val[1], c, bgr1 + 6 * j, fix(y1, bgr1));
    }
    for (; j < pairs; ++j) {
        const ChromaTerms c = MakeChromaTerms(u[j], v[j]);
        YuvToBgr(y0[2 * j], c, bgr0 + 6 * j);
        YuvToBgr(y0[2 * j + 1], c, bgr0 + 6 * j + 3);
        YuvToBgr(y1[2 * j], c, bgr1 + 6 * j);
        YuvToBgr(y1[2 * j + 1], c, bgr1 + 6 * j + 3);
    }
}

void YuyvToRgb24(const std::uint8_t* yuyv, std::uint8_t* bgr, int pairs)
{
    const auto pixel = [&](int at) {
        const std::uint8_t* s = yuyv + 4 * (at / 2);
        YuvToBgr(s[2 * (at % 2)], MakeChromaTerms(s[1], s[3]), bgr + 3 * at);
    };
    int j = 0;
    for (; j + 8 <= pairs; j += 8) {
        const uint8x8x4_t p = vld4_u8(yuyv + 4 * j);
        EightPairs(p.val[0], p.val[2], MakeChroma(p.val[1], p.val[3]), bgr + 6 * j,
                   [&](int k, int parity) { pixel(2 * (j + k) + parity); });
    }
    for (; j < pairs; ++j) {
        pixel(2 * j);
        pixel(2 * j + 1);
    }
}

// --- RGB to YUV ------------------------------------------------------------------------------------

// Sixteen pixels of a row as planes B, G, R.
template <int Bpp>
inline uint8x16x3_t LoadPixels(const std::uint8_t* p)
{
    if constexpr (Bpp == 3) {
        return vld3q_u8(p);
    } else {
        const uint8x16x4_t v = vld4q_u8(p);
        return {{v.val[0], v.val[1], v.val[2]}};
    }
}

// Y of sixteen pixels; `redo` gets all ones in the lanes where N is a nonzero multiple of 1000.
inline uint8x16_t Luma16(const uint8x16x3_t& px, uint8x16_t& redo)
{
    uint8x8_t y[2], flag[2];
    for (int h = 0; h < 2; ++h) {
        const int16x8_t B = Widen(h == 0 ? vget_low_u8(px.val[0]) : vget_high_u8(px.val[0]));
        const int16x8_t G = Widen(h == 0 ? vget_low_u8(px.val[1]) : vget_high_u8(px.val[1]));
        const int16x8_t R = Widen(h == 0 ? vget_low_u8(px.val[2]) : vget_high_u8(px.val[2]));
        const int32x4_t lo =
            vmlal_n_s16(vmlal_n_s16(vmull_n_s16(vget_low_s16(G), Eq::LumaFromGN), vget_low_s16(R), Eq::LumaFromRN),
                        vget_low_s16(B), Eq::LumaFromBN);
        const int32x4_t hi = vmlal_high_n_s16(vmlal_high_n_s16(vmull_high_n_s16(G, Eq::LumaFromGN), R, Eq::LumaFromRN), B, Eq::LumaFromBN);
        const Quotient a = Thousandths(lo), b = Thousandths(hi);
        flag[h] = vmovn_u16(vcombine_u16(vmovn_u32(a.whole), vmovn_u32(b.whole)));
        y[h] = vmovn_u16(vreinterpretq_u16_s16(vcombine_s16(vmovn_s32(a.q), vmovn_s32(b.q))));
    }
    redo = vcombine_u8(flag[0], flag[1]);
    return vaddq_u8(vcombine_u8(y[0], y[1]), vdupq_n_u8(Eq::LumaOffset));
}

// U and V of eight averages (B, G, R as 16-bit lanes); `redo` gets all ones in the lanes of either.
inline void Chroma8(int16x8_t B, int16x8_t G, int16x8_t R, uint8x8_t& U, uint8x8_t& V, uint16x8_t& redo)
{
    // The chroma coefficients add up to 0: Cb = 439 d1 - 148 d2 and Cr = 439 d2 - 71 d1.
    const int16x8_t d1 = vsubq_s16(B, G), d2 = vsubq_s16(R, G);
    const Quotient u0 = Thousandths(vmlal_n_s16(vmull_n_s16(vget_low_s16(d1), Eq::CbFromBN), vget_low_s16(d2), -Eq::CbFromRN));
    const Quotient u1 = Thousandths(vmlal_high_n_s16(vmull_high_n_s16(d1, Eq::CbFromBN), d2, -Eq::CbFromRN));
    const Quotient v0 = Thousandths(vmlal_n_s16(vmull_n_s16(vget_low_s16(d2), Eq::CrFromRN), vget_low_s16(d1), -Eq::CrFromBN));
    const Quotient v1 = Thousandths(vmlal_high_n_s16(vmull_high_n_s16(d2, Eq::CrFromRN), d1, -Eq::CrFromBN));
    redo = vcombine_u16(vmovn_u32(vorrq_u32(u0.whole, v0.whole)), vmovn_u32(vorrq_u32(u1.whole, v1.whole)));
    const int16x8_t offset = vdupq_n_s16(Eq::ChromaOffset);
    U = vmovn_u16(vreinterpretq_u16_s16(vaddq_s16(vcombine_s16(vmovn_s32(u0.q), vmovn_s32(u1.q)), offset)));
    V = vmovn_u16(vreinterpretq_u16_s16(vaddq_s16(vcombine_s16(vmovn_s32(v0.q), vmovn_s32(v1.q)), offset)));
}

// Calls fix(i) for each lane i whose flag is set.
template <typename LumaFix, typename ChromaFix>
inline void FixFlagged(uint8x16_t luma, uint16x8_t chroma, LumaFix lumaFix, ChromaFix chromaFix)
{
    if (vmaxvq_u8(vorrq_u8(luma, vreinterpretq_u8_u16(chroma))) == 0)
        return;
    std::uint8_t l[16];
    std::uint16_t c[8];
    vst1q_u8(l, luma);
    vst1q_u16(c, chroma);
    for (int i = 0; i < 16; ++i)
        if (l[i] != 0)
            lumaFix(i);
    for (int i = 0; i < 8; ++i)
        if (c[i] != 0)
            chromaFix(i);
}

template <int Bpp>
void RgbToYuyv(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs)
{
    int j = 0;
    for (; j + 8 <= pairs; j += 8) {
        const std::uint8_t* in = rgb + 2 * Bpp * j;
        std::uint8_t* out = yuyv + 4 * j;
        const uint8x16x3_t px = LoadPixels<Bpp>(in);
        uint8x16_t lumaRedo;
        const uint8x16_t y = Luma16(px, lumaRedo);
        // Pair averages (a + b) / 2.
        const int16x8_t B = vreinterpretq_s16_u16(vshrq_n_u16(vpaddlq_u8(px.val[0]), 1));
        const int16x8_t G = vreinterpretq_s16_u16(vshrq_n_u16(vpaddlq_u8(px.val[1]), 1));
        const int16x8_t R = vreinterpretq_s16_u16(vshrq_n_u16(vpaddlq_u8(px.val[2]), 1));
        uint8x8_t U, V;
        uint16x8_t chromaRedo;
        Chroma8(B, G, R, U, V, chromaRedo);
        const uint8x8x4_t planes{{vget_low_u8(vuzp1q_u8(y, y)), U, vget_low_u8(vuzp2q_u8(y, y)), V}};
        vst4_u8(out, planes);
        FixFlagged(
            lumaRedo, chromaRedo,
            [&](int i) {
                const std::uint8_t* p = in + Bpp * i;
                out[2 * i] = LumaOf(p[0], p[1], p[2]);
            },
            [&](int i) {
                const std::uint8_t* p = in + 2 * Bpp * i;
                const std::uint8_t* q = p + Bpp;
                const int Ba = Eq::PairAverage(p[0], q[0]), Ga = Eq::PairAverage(p[1], q[1]),
                          Ra = Eq::PairAverage(p[2], q[2]);
                out[4 * i + 1] = CbOf(Ba, Ga, Ra);
                out[4 * i + 3] = CrOf(Ba, Ga, Ra);
            });
    }
    (Bpp == 3 ? ScalarKernels.Rgb24ToYuyv : ScalarKernels.Rgb32ToYuyv)(rgb + 2 * Bpp * j, yuyv + 4 * j, pairs - j);
}

template <int Bpp>
void RgbTo420(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1,
              std::uint8_t* u, std::uint8_t* v, int pairs)
{
    int j = 0;
    for (; j + 8 <= pairs; j += 8) {
        const std::uint8_t* in0 = rgb0 + 2 * Bpp * j;
        const std::uint8_t* in1 = rgb1 + 2 * Bpp * j;
        const uint8x16x3_t a = LoadPixels<Bpp>(in0), b = LoadPixels<Bpp>(in1);
        uint8x16_t redo0, redo1;
        vst1q_u8(y0 + 2 * j, Luma16(a, redo0));
        vst1q_u8(y1 + 2 * j, Luma16(b, redo1));
        // 2x2 block averages: the four bytes summed, / 4.
        int16x8_t avg[3];
        for (int c = 0; c < 3; ++c)
            avg[c] = vreinterpretq_s16_u16(vshrq_n_u16(vpadalq_u8(vpaddlq_u8(a.val[c]), b.val[c]), 2));
        uint8x8_t U, V;
        uint16x8_t chromaRedo;
        Chroma8(avg[0], avg[1], avg[2], U, V, chromaRedo);
        vst1_u8(u + j, U);
        vst1_u8(v + j, V);
        const auto chromaFix = [&](int i) {
            const std::uint8_t* p = in0 + 2 * Bpp * i;
            const std::uint8_t* q = in1 + 2 * Bpp * i;
            int sum[3];
            for (int c = 0; c < 3; ++c)
                sum[c] = Eq::BlockAverage(p[c], p[Bpp + c], q[c], q[Bpp + c]);
            u[j + i] = CbOf(sum[0], sum[1], sum[2]);
            v[j + i] = CrOf(sum[0], sum[1], sum[2]);
        };
        const auto lumaFix = [](const std::uint8_t* in, std::uint8_t* y) {
            return [=](int i) { y[i] = LumaOf(in[Bpp * i], in[Bpp * i + 1], in[Bpp * i + 2]); };
        };
        FixFlagged(redo0, chromaRedo, lumaFix(in0, y0 + 2 * j), chromaFix);
        FixFlagged(redo1, vdupq_n_u16(0), lumaFix(in1, y1 + 2 * j), chromaFix);
    }
    (Bpp == 3 ? ScalarKernels.Rgb24To420 : ScalarKernels.Rgb32To420)(rgb0 + 2 * Bpp * j, rgb1 + 2 * Bpp * j, y0 + 2 * j,
                                                                   y1 + 2 * j, u + j, v + j, pairs - j);
}

// --- Byte moves ------------------------------------------------------------------------------------

void PlanarToYuyv(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* yuyv,
                  int pairs)
{
    int j = 0;
    for (; j + 16 <= pairs; j += 16) {
        const uint8x16x2_t l = vld2q_u8(y + 2 * j);
        const uint8x16x4_t planes{{l.val[0], vld1q_u8(u + j), l.val[1], vld1q_u8(v + j)}};
        vst4q_u8(yuyv + 4 * j, planes);
    }
    for (; j < pairs; ++j) {
        yuyv[4 * j] = y[2 * j];
        yuyv[4 * j + 1] = u[j];
        yuyv[4 * j + 2] = y[2 * j + 1];
        yuyv[4 * j + 3] = v[j];
    }
}

void YuyvToPlanar(const std::uint8_t* yuyv, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, int pairs)
{
    const bool chroma = u != nullptr && v != nullptr;
    int j = 0;
    for (; j + 16 <= pairs; j += 16) {
        const uint8x16x4_t p = vld4q_u8(yuyv + 4 * j);
        const uint8x16x2_t planes{{p.val[0], p.val[2]}};
        vst2q_u8(y + 2 * j, planes);
        if (chroma) {
            vst1q_u8(u + j, p.val[1]);
            vst1q_u8(v + j, p.val[3]);
        }
    }
    for (; j < pairs; ++j) {
        y[2 * j] = yuyv[4 * j];
        y[2 * j + 1] = yuyv[4 * j + 2];
        if (chroma) {
            u[j] = yuyv[4 * j + 1];
            v[j] = yuyv[4 * j + 3];
        }
    }
}

void Rgb24ToRgb32(const std::uint8_t* rgb24, std::uint8_t* rgb32, int pixels)
{
    int i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const uint8x16x3_t s = vld3q_u8(rgb24 + 3 * i);
        // The fourth bytes stay as they were.
        const uint8x16x4_t d = vld4q_u8(rgb32 + 4 * i);
        const uint8x16x4_t planes{{s.val[0], s.val[1], s.val[2], d.val[3]}};
        vst4q_u8(rgb32 + 4 * i, planes);
    }
    for (; i < pixels; ++i)
        std::memcpy(rgb32 + 4 * i, rgb24 + 3 * i, 3);
}

void Rgb32ToRgb24(const std::uint8_t* rgb32, std::uint8_t* rgb24, int pixels)
{
    int i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const uint8x16x4_t s = vld4q_u8(rgb32 + 4 * i);
        const uint8x16x3_t planes{{s.val[0], s.val[1], s.val[2]}};
        vst3q_u8(rgb24 + 3 * i, planes);
    }
    for (; i < pixels; ++i)
        std::memcpy(rgb24 + 3 * i, rgb32 + 4 * i, 3);
}

}  // namespace
}  // namespace neon

extern const Kernels NeonKernels;
constexpr Kernels NeonKernels{
    .Level = Cpu::Neon,
    .Yuv420ToRgb24 = neon::Yuv420ToRgb24,
    .YuyvToRgb24 = neon::YuyvToRgb24,
    .Rgb24ToYuyv = neon::RgbToYuyv<3>,
    .Rgb32ToYuyv = neon::RgbToYuyv<4>,
    .Rgb24To420 = neon::RgbTo420<3>,
    .Rgb32To420 = neon::RgbTo420<4>,
    .PlanarToYuyv = neon::PlanarToYuyv,
    .YuyvToPlanar = neon::YuyvToPlanar,
    .Rgb24ToRgb32 = neon::Rgb24ToRgb32,
    .Rgb32ToRgb24 = neon::Rgb32ToRgb24,
};

}  // namespace Tarn::ColorRows

#endif  // TARN_ARM
