// AVX2 level of the colour row kernels: the shared double-lane kernels in 256-bit lanes, and exact
// 16-bit integer forms of the colour equations for the 4:2:0 to RGB and YUYV to RGB rows (those of
// the RGB to YUV rows are in ColorRowsAvx2Rgb.cpp).
//
// The integer forms. Every value of the equations is v0 + N / 1000 for an exact integer N built from
// the bytes (see ColorEquations.h). Its floor is formed without division (each direction's way is
// described with its constants, in ColorKeys.h and ColorKeysRgb.h). Where N / 1000 is not an integer
// its distance to the next integer is at least 0.001, far above the rounding error of the double
// equations, so they truncate to the same value. Where N is a multiple of 1000 the double
// result may fall just below the integer; those values are flagged and rewritten (RGB to YUV: by the
// scalar reference; YUV to RGB: from a table of the places where the doubles fall below). Values
// that are exactly 0 there need no rewrite (N = 0 is exact), which keeps black and grey areas on
// the fast path.
#include "video/ColorRows.h"

#if TARN_X86

#include "video/ColorFalls.h"
#include "video/ColorKeys.h"
#include "video/ColorRowsAvx2.h"

#define TARN_SIMD_NS avx2

namespace Tarn::ColorRows::avx2 {
namespace {

// Four doubles and the operations the kernels use on them. No FMA: products and sums round apart.
struct Lanes {
    using Quad = __m256d;
    TARN_SIMD_TARGET static Quad Set(double x) { return _mm256_set1_pd(x); }
    TARN_SIMD_TARGET static Quad Cvt(__m128i v) { return _mm256_cvtepi32_pd(v); }
    TARN_SIMD_TARGET static Quad Add(Quad a, Quad b) { return _mm256_add_pd(a, b); }
    TARN_SIMD_TARGET static Quad Sub(Quad a, Quad b) { return _mm256_sub_pd(a, b); }
    TARN_SIMD_TARGET static Quad Mul(Quad a, Quad b) { return _mm256_mul_pd(a, b); }
    TARN_SIMD_TARGET static __m128i Trunc(Quad a) { return _mm256_cvttpd_epi32(a); }
};

}  // namespace
}  // namespace Tarn::ColorRows::avx2

#include "video/ColorRowsSimd.inc"

namespace Tarn::ColorRows::avx2 {
namespace {

// YUV to RGB, 16 pixels per vector, the chroma keys made once per sample (for 4:2:0 shared by both
// rows), in the keyed form of ColorKeys.h. The double equation falls below an integer for 19 of the
// 65,536 (Y, U) pairs (blue), 54 (Y, V) pairs (red) and 4,378 of the 2^24 triples (green); the pixels
// with a colour at an integer (about seven in a thousand) are flagged, except where the chroma is
// neutral (see Neutral), and corrected from those places (see Falls).

namespace Keys = ColorKeys;
// The kernels form Scale C + Bias of the multiply-high forms of c as a shift and an add.
static_assert(Keys::Blue.Scale == 4 && Keys::Red.Scale == 2);

// The constants of the keyed form (see Opaque16).
struct KeyConstants {
    __m256i blueBias, redBias, greenBase, blueWhole, greenWhole, lumaFraction, greenWholeV, redBase, blueBase,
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

// Byte pairs (U, V) of the green key: its products' fractional parts, and the integer part in halves.
constexpr Mask32 GreenFraction = Repeat4(Keys::GreenSteps.FractionU, Keys::GreenSteps.FractionV,
                                         Keys::GreenSteps.FractionU, Keys::GreenSteps.FractionV);
constexpr Mask32 GreenWhole = Repeat4(-Keys::GreenSteps.WholeU64, -Keys::GreenSteps.WholeV64,
                                      -Keys::GreenSteps.WholeU64, -Keys::GreenSteps.WholeV64);

// Chroma terms of U and V (one sample per lane; `uv` has U | V << 8): c and G per colour.
struct ChromaKeys {
    __m256i bc, bk, gc, gk, rc, rk;
};

TARN_SIMD_INLINE ChromaKeys MakeChromaKeys(__m256i U, __m256i V, __m256i uv, const KeyConstants& k) {
    ChromaKeys c;
    // Blue and red (ColorKeys::Blue, Red): c by a multiply-high, the key from the byte by a wrapping
    // product and a multiply-high.
    c.bc = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(_mm256_slli_epi16(U, 2), k.blueBias), k.blueReciprocal),
                            k.blueDrop);
    c.bk = _mm256_add_epi16(_mm256_add_epi16(k.blueBase, _mm256_mullo_epi16(U, k.blueWhole)),
                            _mm256_mulhi_epu16(U, k.blueFraction));
    c.rc = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(_mm256_add_epi16(V, V), k.redBias), k.redReciprocal),
                            k.redDrop);
    c.rk = _mm256_add_epi16(_mm256_add_epi16(k.redBase, _mm256_mullo_epi16(V, k.redWhole)),
                            _mm256_mulhi_epu16(V, k.redFraction));
    // Green (ColorKeys::GreenSteps): the fractional parts of the key's products from one multiply-add
    // of the (U, V) bytes; the integer part from another, less G / 1024, >> 6.
    const __m256i frac = _mm256_srli_epi16(_mm256_maddubs_epi16(uv, Load(GreenFraction)), 7);
    c.gk = _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(k.greenBase, _mm256_mullo_epi16(V, k.greenWholeV)),
                                             _mm256_mullo_epi16(U, k.greenWholeU)),
                            frac);
    const __m256i half = _mm256_add_epi16(_mm256_maddubs_epi16(uv, Load(GreenWhole)), k.greenWhole);
    c.gc = _mm256_srai_epi16(_mm256_sub_epi16(half, _mm256_srai_epi16(c.gk, 10)), 6);
    // Made opaque, so that GCC does not fold the keys' own sums into each pixel's low sum and make
    // the keys again per pixel (it did with the earlier, subtracted form of the keys).
    __asm__("" : "+x"(c.bk), "+x"(c.gk), "+x"(c.rk));
    return c;
}

// The luma term of 16 pixels: Y + h, and l.
struct LumaKey {
    __m256i whole, key;
};
TARN_SIMD_INLINE LumaKey MakeLumaKey(__m256i Y, const KeyConstants& k) {
    return {_mm256_add_epi16(Y, _mm256_mulhi_epu16(Y, k.lumaFraction)), _mm256_mullo_epi16(Y, k.lumaFraction)};
}

// One colour: the value (before clamping); `low` gets the low 16 bits of l + f, top bit flipped.
TARN_SIMD_INLINE __m256i KeyedColour(const LumaKey& y, __m256i c0, __m256i g, __m256i& low) {
    low = _mm256_add_epi16(y.key, g);
    // G > low (signed) exactly where l + f carries: the mask is -1 there.
    return _mm256_sub_epi16(_mm256_add_epi16(y.whole, c0), _mm256_cmpgt_epi16(g, low));
}

// Interleaving 16 pixels of B, G, R (a vector per colour holding, per lane, the even pixels 0, 2, ..,
// 14 in bytes 0..7 and the odd ones in 8..15) to 48 bytes, three chunks of 16. Byte `at` of a chunk
// k is colour (k + at) mod 3, so each colour's 16 bytes fit one vector: byte `at` holds the pixel
// that chunk (colour - at) mod 3 wants there. One pshufb per colour, then two blends per chunk.
constexpr Mask32 ColourSpread(int colour) {
    Mask32 m{};
    for (int j = 0; j < 32; ++j) {
        const int at = j % 16, chunk = ((colour - at) % 3 + 3) % 3;
        const int p = (16 * chunk + at) / 3;
        m.b[j] = static_cast<signed char>(p % 2 == 0 ? p / 2 : 8 + p / 2);
    }
    return m;
}
// Blend masks: the bytes of chunk k that are colour c.
constexpr Mask32 ChunkColour(int chunk, int colour) {
    Mask32 m{};
    for (int j = 0; j < 32; ++j) m.b[j] = static_cast<signed char>((chunk + j % 16) % 3 == colour ? -128 : 0);
    return m;
}
constexpr Mask32 Spread[3] = {ColourSpread(0), ColourSpread(1), ColourSpread(2)};
constexpr Mask32 ChunkG[3] = {ChunkColour(0, 1), ChunkColour(1, 1), ChunkColour(2, 1)};
constexpr Mask32 ChunkR[3] = {ChunkColour(0, 2), ChunkColour(1, 2), ChunkColour(2, 2)};

// 32 pixels of B, G, R (q[parity][colour], int16, pairs 0..15 in order) to 96 bytes.
TARN_SIMD_INLINE void StorePairsBgr(const __m256i q[2][3], std::uint8_t* out) {
    __m256i spread[3];  // lane h: pixels 16 h .. 16 h + 15
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) spread[c] = Shuffle32(_mm256_packus_epi16(q[0][c], q[1][c]), Spread[c]);
    __m256i chunk[3];  // chunk k of pixels 0..15 | chunk k of pixels 16..31
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        chunk[k] =
            _mm256_blendv_epi8(_mm256_blendv_epi8(spread[0], spread[1], Load(ChunkG[k])), spread[2], Load(ChunkR[k]));
    // Two of the three lane moves as an insert and a dword blend, cheaper than lane permutes.
    __m256i* o = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(o, _mm256_inserti128_si256(chunk[0], _mm256_castsi256_si128(chunk[1]), 1));
    _mm256_storeu_si256(o + 1, _mm256_blend_epi32(chunk[2], chunk[0], 0xF0));
    _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(chunk[1], chunk[2], 0x31));
}

// Two 16-byte loads as one vector.
TARN_SIMD_INLINE __m256i Load2(const std::uint8_t* lo, const std::uint8_t* hi) {
    return _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo)));
}

// Colours of 16 pairs: q[parity][colour] (before clamping) and per parity the lowest of the low 16
// bits of the three fraction sums; `even` and `odd` are the Y of the pairs' pixels.
TARN_SIMD_INLINE void PairColours(const ChromaKeys& c, __m256i even, __m256i odd, const KeyConstants& k,
                                  __m256i q[2][3], __m256i lowest[2]) {
#pragma GCC unroll 2
    for (int parity = 0; parity < 2; ++parity) {
        const LumaKey y = MakeLumaKey(parity == 0 ? even : odd, k);
        __m256i low[3];
        q[parity][0] = KeyedColour(y, c.bc, c.bk, low[0]);
        q[parity][1] = KeyedColour(y, c.gc, c.gk, low[1]);
        q[parity][2] = KeyedColour(y, c.rc, c.rk, low[2]);
        lowest[parity] = _mm256_min_epi16(_mm256_min_epi16(low[0], low[1]), low[2]);
    }
}

// Pairs whose chroma is neutral (U = V = 128), as all ones. Every colour is then 1.164 (Y - 16), at
// an integer only for Y = 16, where it is 0 and exact; their pixels are taken out of the flags (the
// movemask has bits 2 i and 2 i + 1 for pair i, as the pixel masks), so black and grey areas stay on
// the fast path.
TARN_SIMD_INLINE __m256i Neutral(__m256i uv, const KeyConstants& k) { return _mm256_cmpeq_epi16(uv, k.neutral); }
TARN_SIMD_INLINE unsigned NotNeutral(__m256i neutral) { return ~static_cast<unsigned>(_mm256_movemask_epi8(neutral)); }

// The pixels of 16 pairs with a colour at an integer (a low fraction below IntegerBelow), as a mask
// with bit i for pixel i of the 32. The flipped lowest low is below IntegerBelow - 32768 exactly
// there, where adding 0x8000 - IntegerBelow (saturating) leaves it negative; the movemask has the
// sign in bit 2 i + 1 for lane i.
TARN_SIMD_INLINE unsigned PixelsAtIntegers(__m256i lowestEven, __m256i lowestOdd) {
    const __m256i t = _mm256_set1_epi16(0x8000 - Keys::IntegerBelow);
    const unsigned even = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_adds_epi16(lowestEven, t)));
    const unsigned odd = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_adds_epi16(lowestOdd, t)));
    return (even >> 1 & 0x55555555u) | (odd & 0xAAAAAAAAu);
}

// Colours of 16 YUYV pairs (64 bytes), lanes holding pairs 0..15 in order, and their neutral mask.
TARN_SIMD_INLINE void YuyvColours(const std::uint8_t* in, const KeyConstants& k, __m256i q[2][3], __m256i lowest[2],
                                  __m256i& neutral) {
    // Per 128-bit lane of four pairs: the bytes Y of the even pixels, Y of the odd ones, then U, V of
    // each pair.
    const __m256i split = _mm256_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 4, 8, 12, 2, 6, 10,
                                           14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m256i a = _mm256_shuffle_epi8(Load2(in, in + 32), split);       // pairs 0..3 | 8..11
    const __m256i b = _mm256_shuffle_epi8(Load2(in + 16, in + 48), split);  // pairs 4..7 | 12..15
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ya = _mm256_unpacklo_epi8(a, zero), yb = _mm256_unpacklo_epi8(b, zero);
    const __m256i uv = _mm256_unpackhi_epi64(a, b);
    const __m256i U = _mm256_and_si256(uv, _mm256_set1_epi16(0xFF)), V = _mm256_srli_epi16(uv, 8);
    neutral = Neutral(uv, k);
    PairColours(MakeChromaKeys(U, V, uv, k), _mm256_unpacklo_epi64(ya, yb), _mm256_unpackhi_epi64(ya, yb), k, q,
                lowest);
}

// The places where the double equations fall below an integer: see video/ColorFalls.h.

// Corrects the colours the keyed form stored for one pixel (any pixel: only the places above change).
TARN_SIMD_INLINE void CorrectPixel(const Falls& f, unsigned Y, unsigned U, unsigned V, std::uint8_t* bgr) {
    const unsigned cls = Y >> 1 & 1;
    const auto terms = static_cast<std::uint16_t>(f.greenY[Y] + f.greenU[U] + f.greenV[V] + 2);  // <= 2: at an integer
    bgr[0] = static_cast<std::uint8_t>(bgr[0] - (f.blue[U] == Y));
    bgr[1] = static_cast<std::uint8_t>(bgr[1] - (Bit(f.green, U << 9 | V << 1 | cls) & (terms <= 2)));
    bgr[2] = static_cast<std::uint8_t>(bgr[2] - (f.red[V << 1 | cls] == Y));
}

// Pixel p of 16 YUYV pairs.
TARN_SIMD_INLINE void CorrectYuyvPixel(const Falls& f, const std::uint8_t* in, std::uint8_t* out, std::size_t p) {
    const std::uint8_t* pair = in + 4 * (p >> 1);
    CorrectPixel(f, in[2 * p], pair[1], pair[3], out + 3 * p);
}

// Corrects the flagged pixels (bits of `pixels`) of 16 YUYV pairs.
__attribute__((noinline)) TARN_SIMD_TARGET void YuyvRewrite(const Falls& f, const std::uint8_t* in, std::uint8_t* out,
                                                            unsigned pixels) {
    for (; pixels != 0; pixels &= pixels - 1)
        CorrectYuyvPixel(f, in, out, static_cast<unsigned>(__builtin_ctz(pixels)));
}

// The steps with flagged pixels (one in five on random frames) are listed without a branch and
// corrected after the row, up to DueSteps steps at a time: a correction reads bytes the vector path
// has just stored, which waits for those stores when the frame is not in cache, and a branch per
// step on the flags mispredicts often.
struct Due {
    unsigned step;  // 4:2:0: 2 j + row
    unsigned pixels;
};
constexpr int DueSteps = 64;

TARN_SIMD_TARGET void YuyvToRgb24Exact(const std::uint8_t* yuyv, std::uint8_t* bgr, int pairs) {
    const KeyConstants k = MakeKeyConstants();
    const Falls& falls = FallsTable();
    Due due[DueSteps];
    int j = 0;
    while (j + 16 <= pairs) {
        int n = 0;
        const int end = pairs - j >= 16 * DueSteps ? j + 16 * DueSteps : pairs;
        for (; j + 16 <= end; j += 16) {
            __m256i q[2][3], lowest[2], neutral;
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

// Colours of 16 pairs of a Y row (32 bytes).
TARN_SIMD_INLINE void PlanarRowColours(const std::uint8_t* y, const ChromaKeys& c, const KeyConstants& k,
                                       __m256i q[2][3], __m256i lowest[2]) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    PairColours(c, _mm256_srli_epi16(_mm256_slli_epi16(pixels, 8), 8), _mm256_srli_epi16(pixels, 8), k, q, lowest);
}

// Corrects the flagged pixels (bits of `pixels`) of 16 pairs of a Y row.
__attribute__((noinline)) TARN_SIMD_TARGET void PlanarRewrite(const Falls& f, const std::uint8_t* y,
                                                              const std::uint8_t* u, const std::uint8_t* v,
                                                              std::uint8_t* out, unsigned pixels) {
    for (; pixels != 0; pixels &= pixels - 1) {
        const std::size_t p = static_cast<unsigned>(__builtin_ctz(pixels));
        CorrectPixel(f, y[p], u[p / 2], v[p / 2], out + 3 * p);
    }
}

// 4:2:0: the chroma keys of 16 samples serve 16 pairs of each of the two rows.
TARN_SIMD_TARGET void Yuv420ToRgb24Exact(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                                         const std::uint8_t* v, std::uint8_t* bgr0, std::uint8_t* bgr1, int pairs) {
    const KeyConstants k = MakeKeyConstants();
    const Falls& falls = FallsTable();
    const std::uint8_t* rows[2] = {y0, y1};
    std::uint8_t* outs[2] = {bgr0, bgr1};
    Due due[2 * DueSteps];
    int j = 0;
    while (j + 16 <= pairs) {
        const int end = pairs - j >= 16 * DueSteps ? j + 16 * DueSteps : pairs;
        int n = 0;
        for (; j + 16 <= end; j += 16) {
            const __m256i U = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + j)));
            const __m256i V = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j)));
            const __m256i uv = _mm256_or_si256(U, _mm256_slli_epi16(V, 8));
            const ChromaKeys c = MakeChromaKeys(U, V, uv, k);
            const unsigned notNeutral = NotNeutral(Neutral(uv, k));
#pragma GCC unroll 2
            for (int r = 0; r < 2; ++r) {
                __m256i q[2][3], lowest[2];
                PlanarRowColours(rows[r] + 2 * j, c, k, q, lowest);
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
}  // namespace Tarn::ColorRows::avx2

namespace Tarn::ColorRows {

constexpr Kernels Avx2Kernels{
    .Level = Cpu::Avx2,
    .Yuv420ToRgb24 = avx2::Yuv420ToRgb24Exact,
    .YuyvToRgb24 = avx2::YuyvToRgb24Exact,
    .Rgb24ToYuyv = avx2::Rgb24ToYuyvExact,
    .Rgb32ToYuyv = avx2::Rgb32ToYuyvExact,
    .Rgb24To420 = avx2::Rgb24To420Exact,
    .Rgb32To420 = avx2::Rgb32To420Exact,
    .PlanarToYuyv = avx2::PlanarToYuyv,
    .YuyvToPlanar = avx2::YuyvToPlanar,
    .Rgb24ToRgb32 = avx2::Rgb24ToRgb32,
    .Rgb32ToRgb24 = avx2::Rgb32ToRgb24,
};

}  // namespace Tarn::ColorRows

#undef TARN_SIMD_INLINE
#undef TARN_SIMD_TARGET

#endif
