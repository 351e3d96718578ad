// SSE4.1 level of the colour row kernels: the shared double-lane kernels in pairs of 128-bit lanes,
// exact 16-bit integer forms of the 4:2:0 to RGB and YUYV to RGB rows, and those of the RGB to YUV
// rows in ColorRowsSse41Rgb.cpp.
#include "video/ColorRows.h"

#if TARN_X86

#include "video/ColorFalls.h"
#include "video/ColorKeys.h"
#include "video/ColorRowsSse41.h"
#define TARN_SIMD_NS sse41

namespace Tarn::ColorRows::sse41 {
namespace {

// Four doubles and the operations the kernels use on them.
struct Lanes {
    struct Quad {
        __m128d lo, hi;
    };
    TARN_SIMD_TARGET static Quad Set(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
    // Four int32 to doubles (exact).
    TARN_SIMD_TARGET static Quad Cvt(__m128i v) { return {_mm_cvtepi32_pd(v), _mm_cvtepi32_pd(_mm_srli_si128(v, 8))}; }
    TARN_SIMD_TARGET static Quad Add(Quad a, Quad b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
    TARN_SIMD_TARGET static Quad Sub(Quad a, Quad b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
    TARN_SIMD_TARGET static Quad Mul(Quad a, Quad b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
    // Truncation toward zero to four int32.
    TARN_SIMD_TARGET static __m128i Trunc(Quad a) {
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a.lo), _mm_cvttpd_epi32(a.hi));
    }
};

}  // namespace
}  // namespace Tarn::ColorRows::sse41

#include "video/ColorRowsSimd.inc"

namespace Tarn::ColorRows::sse41 {
namespace {

// YUV to RGB: the keyed form of the AVX2 rows (ColorRowsAvx2.cpp, constants in ColorKeys.h) in
// 128-bit vectors, eight pairs of a row per step; the pixels with a colour at an integer are
// flagged (except where the chroma is neutral) and corrected from the places where the double
// equations fall below it.

namespace Keys = ColorKeys;
static_assert(Keys::Blue.Scale == 4 && Keys::Red.Scale == 2);

struct KeyConstants {
    __m128i blueBias, redBias, greenBase, blueWhole, greenWhole, lumaFraction, greenWholeV, redBase, blueBase,
        redFraction, blueReciprocal, redWhole, greenWholeU, blueFraction, redReciprocal, redDrop, blueDrop, neutral;
};
// The bases negated and the drops one more: the kernels carry G and c (see ColorKeys.h).
TARN_SIMD_INLINE KeyConstants MakeKeyConstants() {
    return {Opaque16(Keys::Blue.Bias),         Opaque16(Keys::Red.Bias),        Opaque16(-Keys::GreenSteps.Base),
            Opaque16(Keys::Blue.Whole),        Opaque16(Keys::GreenWhole),      Opaque16(Keys::LumaFraction),
            Opaque16(Keys::GreenSteps.WholeV), Opaque16(-Keys::Red.Base),       Opaque16(-Keys::Blue.Base),
            Opaque16(Keys::Red.Fraction),      Opaque16(Keys::Blue.Reciprocal), Opaque16(Keys::Red.Whole),
            Opaque16(Keys::GreenSteps.WholeU), Opaque16(Keys::Blue.Fraction),   Opaque16(Keys::Red.Reciprocal),
            Opaque16(-Keys::Red.Drop - 1),     Opaque16(-Keys::Blue.Drop - 1),  Opaque16(Keys::NeutralPair)};
}

constexpr Mask16 GreenFraction = Repeat4(Keys::GreenSteps.FractionU, Keys::GreenSteps.FractionV,
                                         Keys::GreenSteps.FractionU, Keys::GreenSteps.FractionV);
constexpr Mask16 GreenWhole = Repeat4(-Keys::GreenSteps.WholeU64, -Keys::GreenSteps.WholeV64,
                                      -Keys::GreenSteps.WholeU64, -Keys::GreenSteps.WholeV64);

// The constants read from memory, through a pointer the compiler cannot see into: with two-operand
// forms and 16 registers, holding them in registers spills other values every step (the YUYV row 4%
// slower, the 4:2:0 row 7%).
TARN_SIMD_INLINE const KeyConstants& InMemory(const KeyConstants& k) {
    const KeyConstants* p = &k;
    __asm__("" : "+r"(p) : : "memory");
    return *p;
}

// Chroma terms of U and V (one sample per lane; `uv` has U | V << 8): c and G per colour.
struct ChromaKeys {
    __m128i bc, bk, gc, gk, rc, rk;
};

TARN_SIMD_INLINE ChromaKeys MakeChromaKeys(__m128i U, __m128i V, __m128i uv, const KeyConstants& k) {
    ChromaKeys c;
    c.bc =
        _mm_add_epi16(_mm_mulhi_epu16(_mm_add_epi16(_mm_slli_epi16(U, 2), k.blueBias), k.blueReciprocal), k.blueDrop);
    c.bk =
        _mm_add_epi16(_mm_add_epi16(k.blueBase, _mm_mullo_epi16(U, k.blueWhole)), _mm_mulhi_epu16(U, k.blueFraction));
    c.rc = _mm_add_epi16(_mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(V, V), k.redBias), k.redReciprocal), k.redDrop);
    c.rk = _mm_add_epi16(_mm_add_epi16(k.redBase, _mm_mullo_epi16(V, k.redWhole)), _mm_mulhi_epu16(V, k.redFraction));
    const __m128i frac = _mm_srli_epi16(_mm_maddubs_epi16(uv, Load(GreenFraction)), 7);
    c.gk = _mm_add_epi16(
        _mm_add_epi16(_mm_add_epi16(k.greenBase, _mm_mullo_epi16(V, k.greenWholeV)), _mm_mullo_epi16(U, k.greenWholeU)),
        frac);
    const __m128i half = _mm_add_epi16(_mm_maddubs_epi16(uv, Load(GreenWhole)), k.greenWhole);
    c.gc = _mm_srai_epi16(_mm_sub_epi16(half, _mm_srai_epi16(c.gk, 10)), 6);
    // Opaque for the reason given in ColorRowsAvx2.cpp (keys otherwise made again per pixel).
    __asm__("" : "+x"(c.bk), "+x"(c.gk), "+x"(c.rk));
    return c;
}

// The luma term of eight pixels: Y + h, and l.
struct LumaKey {
    __m128i whole, key;
};
TARN_SIMD_INLINE LumaKey MakeLumaKey(__m128i Y, const KeyConstants& k) {
    return {_mm_add_epi16(Y, _mm_mulhi_epu16(Y, k.lumaFraction)), _mm_mullo_epi16(Y, k.lumaFraction)};
}

// One colour: the value (before clamping); `low` gets the low 16 bits of l + f, top bit flipped.
TARN_SIMD_INLINE __m128i KeyedColour(const LumaKey& y, __m128i c0, __m128i g, __m128i& low) {
    low = _mm_add_epi16(y.key, g);
    // G > low (signed) exactly where l + f carries: the mask is -1 there.
    return _mm_sub_epi16(_mm_add_epi16(y.whole, c0), _mm_cmpgt_epi16(g, low));
}

// Interleaving 16 pixels of B, G, R (a vector per colour: the even pixels in bytes 0..7, the odd
// ones in 8..15) to three chunks of 16 bytes, as StorePairsBgr of ColorRowsAvx2.cpp does per lane.
constexpr Mask16 ColourSpread(int colour) {
    Mask16 m{};
    for (int at = 0; at < 16; ++at) {
        const int chunk = ((colour - at) % 3 + 3) % 3;
        const int p = (16 * chunk + at) / 3;
        m.b[at] = static_cast<signed char>(p % 2 == 0 ? p / 2 : 8 + p / 2);
    }
    return m;
}
constexpr Mask16 ChunkColour(int chunk, int colour) {
    Mask16 m{};
    for (int j = 0; j < 16; ++j) m.b[j] = static_cast<signed char>((chunk + j) % 3 == colour ? -128 : 0);
    return m;
}
constexpr Mask16 Spread[3] = {ColourSpread(0), ColourSpread(1), ColourSpread(2)};
constexpr Mask16 ChunkG[3] = {ChunkColour(0, 1), ChunkColour(1, 1), ChunkColour(2, 1)};
constexpr Mask16 ChunkR[3] = {ChunkColour(0, 2), ChunkColour(1, 2), ChunkColour(2, 2)};

// 16 pixels of B, G, R (q[parity][colour], int16, pairs 0..7 in order) to 48 bytes.
TARN_SIMD_INLINE void StorePairsBgr(const __m128i q[2][3], std::uint8_t* out) {
    __m128i spread[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) spread[c] = Shuffle16(_mm_packus_epi16(q[0][c], q[1][c]), Spread[c]);
    __m128i* o = reinterpret_cast<__m128i*>(out);
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        _mm_storeu_si128(
            o + k, _mm_blendv_epi8(_mm_blendv_epi8(spread[0], spread[1], Load(ChunkG[k])), spread[2], Load(ChunkR[k])));
}

// Colours of eight pairs: q[parity][colour] (before clamping) and per parity the lowest of the low
// 16 bits of the three fraction sums; `even` and `odd` are the Y of the pairs' pixels.
TARN_SIMD_INLINE void PairColours(const ChromaKeys& c, __m128i even, __m128i odd, const KeyConstants& k,
                                  __m128i q[2][3], __m128i lowest[2]) {
#pragma GCC unroll 2
    for (int parity = 0; parity < 2; ++parity) {
        const LumaKey y = MakeLumaKey(parity == 0 ? even : odd, k);
        __m128i low[3];
        q[parity][0] = KeyedColour(y, c.bc, c.bk, low[0]);
        q[parity][1] = KeyedColour(y, c.gc, c.gk, low[1]);
        q[parity][2] = KeyedColour(y, c.rc, c.rk, low[2]);
        lowest[parity] = _mm_min_epi16(_mm_min_epi16(low[0], low[1]), low[2]);
    }
}

// Pairs whose chroma is neutral (U = V = 128), as all ones (see Neutral in ColorRowsAvx2.cpp).
TARN_SIMD_INLINE __m128i Neutral(__m128i uv, const KeyConstants& k) { return _mm_cmpeq_epi16(uv, k.neutral); }
TARN_SIMD_INLINE unsigned NotNeutral(__m128i neutral) { return ~static_cast<unsigned>(_mm_movemask_epi8(neutral)); }

// The pixels of eight pairs with a colour at an integer, bit i for pixel i of the 16: where the lowest
// flipped low sum is below IntegerBelow - 32768, so that adding 0x8000 - IntegerBelow (saturating)
// leaves it negative.
TARN_SIMD_INLINE unsigned PixelsAtIntegers(__m128i lowestEven, __m128i lowestOdd) {
    const __m128i t = _mm_set1_epi16(0x8000 - Keys::IntegerBelow);
    const unsigned even = static_cast<unsigned>(_mm_movemask_epi8(_mm_adds_epi16(lowestEven, t)));
    const unsigned odd = static_cast<unsigned>(_mm_movemask_epi8(_mm_adds_epi16(lowestOdd, t)));
    return (even >> 1 & 0x5555u) | (odd & 0xAAAAu);
}

// Colours of eight YUYV pairs (32 bytes) and their neutral mask.
TARN_SIMD_INLINE void YuyvColours(const std::uint8_t* in, const KeyConstants& k, __m128i q[2][3], __m128i lowest[2],
                                  __m128i& neutral) {
    // Per four pairs: the bytes Y of the even pixels, Y of the odd ones, then U, V of each pair.
    const __m128i split = _mm_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), split);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)), split);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ya = _mm_unpacklo_epi8(a, zero), yb = _mm_unpacklo_epi8(b, zero);
    const __m128i uv = _mm_unpackhi_epi64(a, b);
    const __m128i U = _mm_and_si128(uv, _mm_set1_epi16(0xFF)), V = _mm_srli_epi16(uv, 8);
    neutral = Neutral(uv, k);
    PairColours(MakeChromaKeys(U, V, uv, k), _mm_unpacklo_epi64(ya, yb), _mm_unpackhi_epi64(ya, yb), k, q, lowest);
}

// The places where the double equations fall below an integer: see video/ColorFalls.h.

TARN_SIMD_INLINE void CorrectPixel(const Falls& f, unsigned Y, unsigned U, unsigned V, std::uint8_t* bgr) {
    const unsigned cls = Y >> 1 & 1;
    const auto terms = static_cast<std::uint16_t>(f.greenY[Y] + f.greenU[U] + f.greenV[V] + 2);
    bgr[0] = static_cast<std::uint8_t>(bgr[0] - (f.blue[U] == Y));
    bgr[1] = static_cast<std::uint8_t>(bgr[1] - (Bit(f.green, U << 9 | V << 1 | cls) & (terms <= 2)));
    bgr[2] = static_cast<std::uint8_t>(bgr[2] - (f.red[V << 1 | cls] == Y));
}

// Pixel p of eight YUYV pairs.
TARN_SIMD_INLINE void CorrectYuyvPixel(const Falls& f, const std::uint8_t* in, std::uint8_t* out, std::size_t p) {
    const std::uint8_t* pair = in + 4 * (p >> 1);
    CorrectPixel(f, in[2 * p], pair[1], pair[3], out + 3 * p);
}

__attribute__((noinline)) TARN_SIMD_TARGET void YuyvRewrite(const Falls& f, const std::uint8_t* in, std::uint8_t* out,
                                                            unsigned pixels) {
    for (; pixels != 0; pixels &= pixels - 1)
        CorrectYuyvPixel(f, in, out, static_cast<unsigned>(__builtin_ctz(pixels)));
}

__attribute__((noinline)) TARN_SIMD_TARGET void PlanarRewrite(const Falls& f, const std::uint8_t* y,
                                                              const std::uint8_t* u, const std::uint8_t* v,
                                                              std::uint8_t* out, unsigned pixels) {
    for (; pixels != 0; pixels &= pixels - 1) {
        const std::size_t p = static_cast<unsigned>(__builtin_ctz(pixels));
        CorrectPixel(f, y[p], u[p / 2], v[p / 2], out + 3 * p);
    }
}

// Steps with flagged pixels are listed and corrected after up to DueSteps steps (as in
// ColorRowsAvx2.cpp: a correction reads bytes just stored); 128 steps of eight pairs hold a 1080p
// row, so the corrections' loop is left once per row.
struct Due {
    unsigned step;  // 4:2:0: 2 j + row
    unsigned pixels;
};
constexpr int DueSteps = 128;

TARN_SIMD_TARGET void YuyvToRgb24Exact(const std::uint8_t* yuyv, std::uint8_t* bgr, int pairs) {
    const KeyConstants constants = MakeKeyConstants();
    const KeyConstants& k = InMemory(constants);
    const Falls& falls = FallsTable();
    Due due[DueSteps];
    int j = 0;
    while (j + 8 <= pairs) {
        int n = 0;
        const int end = pairs - j >= 8 * DueSteps ? j + 8 * DueSteps : pairs;
        for (; j + 8 <= end; j += 8) {
            __m128i q[2][3], lowest[2], neutral;
            YuyvColours(yuyv + 4 * j, k, q, lowest, neutral);
            StorePairsBgr(q, bgr + 6 * j);
            const unsigned flagged = PixelsAtIntegers(lowest[0], lowest[1]) & NotNeutral(neutral);
            due[n] = {static_cast<unsigned>(j), flagged};
            n += flagged != 0;
        }
        for (int i = 0; i < n; ++i) {  // usually one pixel per step: the first without a branch
            const std::size_t step = due[i].step;
            const std::uint8_t* in = yuyv + 4 * step;
            std::uint8_t* out = bgr + 6 * step;
            const unsigned pixels = due[i].pixels;
            CorrectYuyvPixel(falls, in, out, static_cast<unsigned>(__builtin_ctz(pixels)));
            if ((pixels & (pixels - 1)) != 0) [[unlikely]]
                YuyvRewrite(falls, in, out, pixels & (pixels - 1));
        }
    }
    if (j < pairs) YuyvToRgb24(yuyv + 4 * j, bgr + 6 * j, pairs - j);
}

TARN_SIMD_TARGET void Yuv420ToRgb24Exact(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                                         const std::uint8_t* v, std::uint8_t* bgr0, std::uint8_t* bgr1, int pairs) {
    const KeyConstants constants = MakeKeyConstants();
    const KeyConstants& k = InMemory(constants);
    const Falls& falls = FallsTable();
    const std::uint8_t* rows[2] = {y0, y1};
    std::uint8_t* outs[2] = {bgr0, bgr1};
    Due due[2 * DueSteps];
    int j = 0;
    while (j + 8 <= pairs) {
        const int end = pairs - j >= 8 * DueSteps ? j + 8 * DueSteps : pairs;
        int n = 0;
        for (; j + 8 <= end; j += 8) {
            const __m128i U = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + j)));
            const __m128i V = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + j)));
            const __m128i uv = _mm_or_si128(U, _mm_slli_epi16(V, 8));
            const ChromaKeys c = MakeChromaKeys(U, V, uv, k);
            const unsigned notNeutral = NotNeutral(Neutral(uv, k));
#pragma GCC unroll 2
            for (int r = 0; r < 2; ++r) {
                const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + 2 * j));
                __m128i q[2][3], lowest[2];
                PairColours(c, _mm_srli_epi16(_mm_slli_epi16(pixels, 8), 8), _mm_srli_epi16(pixels, 8), k, q, lowest);
                StorePairsBgr(q, outs[r] + 6 * j);
                const unsigned flagged = PixelsAtIntegers(lowest[0], lowest[1]) & notNeutral;
                due[n] = {static_cast<unsigned>(2 * j + r), flagged};
                n += flagged != 0;
            }
        }
        for (int i = 0; i < n; ++i) {
            const std::size_t at = due[i].step >> 1, r = due[i].step & 1;
            PlanarRewrite(falls, rows[r] + 2 * at, u + at, v + at, outs[r] + 6 * at, due[i].pixels);
        }
    }
    if (j < pairs) Yuv420ToRgb24(y0 + 2 * j, y1 + 2 * j, u + j, v + j, bgr0 + 6 * j, bgr1 + 6 * j, pairs - j);
}

}  // namespace
}  // namespace Tarn::ColorRows::sse41

namespace Tarn::ColorRows {

constexpr Kernels Sse41Kernels{
    .Level = Cpu::Sse41,
    .Yuv420ToRgb24 = sse41::Yuv420ToRgb24Exact,
    .YuyvToRgb24 = sse41::YuyvToRgb24Exact,
    .Rgb24ToYuyv = sse41::Rgb24ToYuyvExact,
    .Rgb32ToYuyv = sse41::Rgb32ToYuyvExact,
    .Rgb24To420 = sse41::Rgb24To420Exact,
    .Rgb32To420 = sse41::Rgb32To420Exact,
    .PlanarToYuyv = sse41::PlanarToYuyv,
    .YuyvToPlanar = sse41::YuyvToPlanar,
    .Rgb24ToRgb32 = sse41::Rgb24ToRgb32,
    .Rgb32ToRgb24 = sse41::Rgb32ToRgb24,
};

}  // namespace Tarn::ColorRows

#undef TARN_SIMD_INLINE
#undef TARN_SIMD_TARGET

#endif
