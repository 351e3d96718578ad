// AVX2 level of the colour row kernels: the shared double-lane kernels in 256-bit lanes, and exact
// 16-bit integer forms of the colour equations for the RGB to YUV, 4:2:0 to RGB and YUYV to RGB rows.
//
// The integer forms. Every value of the equations is v0 + N / 1000 for an exact integer N built from
// the bytes (for luma N = 504 G + 257 R + 98 B; for blue N = 1164 (Y - 16) + 2018 (U - 128)). Its floor
// is formed without division: each term c X, with X a byte and c written as 1000 n + c' (0 <= c' <
// 1000, n possibly negative), is split into 1000 (n X + floor(c' X / 1000)) + (c' X mod 1000); the
// quotient comes from a multiply-high whose exactness on 0..255 was checked for each constant, the
// remainder from wrapping 16-bit products. Quotients add up, remainders add up and carry. (The YUV
// to RGB forms carry a binary fraction instead of the remainder; see there.)
//
// Where N / 1000 is not an integer its distance to the next integer is at least 0.001, far above the
// rounding error of the double equations, so they truncate to the same value. Where N is a multiple
// of 1000 the double result may fall just below the integer; those lanes are flagged and rewritten
// by the scalar reference. Lanes whose value is 0 there need no rewrite (N = 0 is exact, and a
// negative colour clamps to 0 either way).
#include "video/ColorRows.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define TARN_SIMD_TARGET __attribute__((target("avx2")))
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

// RGB to YUV, 32 pixels per step. Luma is 16 + floor(N / 1000); U and V are 128 + floor(N / 1000)
// of the integer averages, with N = 439 B - 291 G - 148 R and 439 R - 368 G - 71 B. The double
// equations fall below an integer for 366 of the 2^24 pixels (luma) and for 35 and 102 averages
// (U, V); a flagged lane rewrites its pair or block.
namespace Tarn::ColorRows::avx2 {
namespace {

TARN_SIMD_INLINE __m256i Set16(int x) { return _mm256_set1_epi16(static_cast<short>(x)); }

// A term c X of a numerator: c in 0..999 and m with (X m) >> 16 = floor(c X / 1000) for bytes X.
struct Term {
    int c, m;
};
constexpr Term LumaTerms[3] = {{98, 6422}, {504, 33031}, {257, 16842}};   // B, G, R
constexpr Term CbTerms[3] = {{439, 28770}, {709, 46465}, {852, 55837}};  // B, G - 1000 G, R - 1000 R
constexpr Term CrTerms[3] = {{929, 60883}, {632, 41419}, {439, 28770}};  // B - 1000 B, G - 1000 G, R

// The constants of the RGB to YUV forms, each in all 16-bit lanes. Made once per row through an
// empty asm: otherwise the compiler rebuilds them in registers every step and turns products by them
// into shift-and-add sequences; this way they stay in registers or are read from the stack.
struct TermConstants {
    __m256i m[3], c[3];  // per channel: multiplier of the quotient, c of the remainder
};
struct FloorConstants {
    TermConstants luma, cb, cr;
    __m256i k1000, k4195, k16, k128;
};
TARN_SIMD_INLINE __m256i Opaque(int x)
{
    __m256i k = Set16(x);
    __asm__("" : "+x"(k));
    return k;
}
TARN_SIMD_INLINE TermConstants MakeTermConstants(const Term terms[3])
{
    return {{Opaque(terms[0].m), Opaque(terms[1].m), Opaque(terms[2].m)},
            {Opaque(terms[0].c), Opaque(terms[1].c), Opaque(terms[2].c)}};
}
TARN_SIMD_INLINE FloorConstants MakeFloorConstants()
{
    return {MakeTermConstants(LumaTerms), MakeTermConstants(CbTerms), MakeTermConstants(CrTerms),
            Opaque(1000), Opaque(4195), Opaque(16), Opaque(128)};
}

// floor(N / 1000) for N = sum of terms[i] x[i] + 1000 base; `flagged` marks the lanes where N is a
// non-zero multiple of 1000. The remainders sum to s = sum c x - 1000 sum q (in 0..2997), formed in
// wrapping 16-bit arithmetic.
TARN_SIMD_INLINE __m256i Floor3(const __m256i x[3], const TermConstants& terms, const FloorConstants& k,
                                __m256i base, __m256i& flagged)
{
    __m256i q = _mm256_mulhi_epu16(x[0], terms.m[0]);
    __m256i s = _mm256_mullo_epi16(x[0], terms.c[0]);
#pragma GCC unroll 2
    for (int i = 1; i < 3; ++i) {
        q = _mm256_add_epi16(q, _mm256_mulhi_epu16(x[i], terms.m[i]));
        s = _mm256_add_epi16(s, _mm256_mullo_epi16(x[i], terms.c[i]));
    }
    s = _mm256_sub_epi16(s, _mm256_mullo_epi16(q, k.k1000));
    // carry = floor(s / 1000) = (s * 4195) >> 22 for s < 3000.
    const __m256i carry = _mm256_srli_epi16(_mm256_mulhi_epu16(s, k.k4195), 6);
    q = _mm256_add_epi16(_mm256_add_epi16(q, base), carry);
    const __m256i zero = _mm256_setzero_si256();
    flagged = _mm256_andnot_si256(_mm256_cmpeq_epi16(q, zero), _mm256_cmpeq_epi16(s, _mm256_mullo_epi16(carry, k.k1000)));
    return q;
}

// 16 saturated bytes of 16 int16 lanes.
TARN_SIMD_INLINE __m128i Bytes16(__m256i q)
{
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), _MM_SHUFFLE(3, 1, 2, 0)));
}

// Luma of 16 pixels (channels as bytes); flagged lanes as a movemask, two bits per pixel.
TARN_SIMD_INLINE __m128i LumaExact(const __m128i ch[3], const FloorConstants& k, unsigned& mask)
{
    const __m256i x[3] = {_mm256_cvtepu8_epi16(ch[0]), _mm256_cvtepu8_epi16(ch[1]), _mm256_cvtepu8_epi16(ch[2])};
    __m256i flagged;
    const __m256i q = Floor3(x, k.luma, k, _mm256_setzero_si256(), flagged);
    mask = static_cast<unsigned>(_mm256_movemask_epi8(flagged));
    return Bytes16(_mm256_add_epi16(q, k.k16));
}

// U and V of 16 averages (int16 lanes, one channel per vector); flagged lanes as a movemask.
TARN_SIMD_INLINE void ChromaExact(const __m256i avg[3], const FloorConstants& k, __m128i& u, __m128i& v,
                                  unsigned& mask)
{
    __m256i fu, fv;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i qu = Floor3(avg, k.cb, k, _mm256_sub_epi16(zero, _mm256_add_epi16(avg[1], avg[2])), fu);
    const __m256i qv = Floor3(avg, k.cr, k, _mm256_sub_epi16(zero, _mm256_add_epi16(avg[1], avg[0])), fv);
    mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(fu, fv)));
    u = Bytes16(_mm256_add_epi16(qu, k.k128));
    v = Bytes16(_mm256_add_epi16(qv, k.k128));
}

// Adds to `redo` the pairs (of a 16-pair step) holding the flagged lanes of a movemask (two bits per
// lane); `pixels` is true for lanes of 16 pixels starting at pair `first`, false for lanes of pairs.
inline void AddRedo(unsigned& redo, unsigned mask, bool pixels, int first)
{
    while (mask != 0) {
        const int lane = __builtin_ctz(mask) / 2;
        mask &= ~(3u << (2 * lane));
        redo |= 1u << (pixels ? first + lane / 2 : lane);
    }
}

// Two 128-bit halves as one vector, `lo` first.
TARN_SIMD_INLINE __m256i Join(__m128i lo, __m128i hi) { return _mm256_set_m128i(hi, lo); }

template <int Bpp>
TARN_SIMD_TARGET void RgbToYuyvExact(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs)
{
    const auto scalar = Bpp == 3 ? ScalarKernels().Rgb24ToYuyv : ScalarKernels().Rgb32ToYuyv;
    const FloorConstants k = MakeFloorConstants();
    int j = 0;
    for (; j + 16 <= pairs; j += 16) {
        __m128i y[2], sums[2][3];
        unsigned redo = 0;
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            __m128i ch[3];
            LoadRgb<Bpp>(rgb + 2 * Bpp * (j + 8 * half), ch);
            unsigned mask;
            y[half] = LumaExact(ch, k, mask);
            AddRedo(redo, mask, true, 8 * half);
#pragma GCC unroll 3
            for (int c = 0; c < 3; ++c)
                sums[half][c] = PairSums(ch[c]);
        }
        __m256i avg[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c)
            avg[c] = _mm256_srli_epi16(Join(sums[0][c], sums[1][c]), 1);
        __m128i u, v;
        unsigned mask;
        ChromaExact(avg, k, u, v, mask);
        AddRedo(redo, mask, false, 0);
        StoreYuyv(y[0], u, v, yuyv + 4 * j);
        StoreYuyv(y[1], _mm_srli_si128(u, 8), _mm_srli_si128(v, 8), yuyv + 4 * (j + 8));
        for (; redo != 0; redo &= redo - 1) {
            const int p = j + __builtin_ctz(redo);
            scalar(rgb + 2 * Bpp * p, yuyv + 4 * p, 1);
        }
    }
    if (j < pairs)
        RgbToYuyv<Bpp>(rgb + 2 * Bpp * j, yuyv + 4 * j, pairs - j);
}

template <int Bpp>
TARN_SIMD_TARGET void RgbTo420Exact(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0,
                                    std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, int pairs)
{
    const auto scalar = Bpp == 3 ? ScalarKernels().Rgb24To420 : ScalarKernels().Rgb32To420;
    const FloorConstants k = MakeFloorConstants();
    int j = 0;
    for (; j + 16 <= pairs; j += 16) {
        const std::uint8_t* in[2] = {rgb0 + 2 * Bpp * j, rgb1 + 2 * Bpp * j};
        std::uint8_t* out[2] = {y0 + 2 * j, y1 + 2 * j};
        __m128i sums[2][3];  // pair sums of both rows, per half and channel
        unsigned redo = 0;
#pragma GCC unroll 2
        for (int row = 0; row < 2; ++row)
#pragma GCC unroll 2
            for (int half = 0; half < 2; ++half) {
                __m128i ch[3];
                LoadRgb<Bpp>(in[row] + 16 * Bpp * half, ch);
                unsigned mask;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[row] + 16 * half), LumaExact(ch, k, mask));
                AddRedo(redo, mask, true, 8 * half);
#pragma GCC unroll 3
                for (int c = 0; c < 3; ++c)
                    sums[half][c] = row == 0 ? PairSums(ch[c]) : _mm_add_epi16(sums[half][c], PairSums(ch[c]));
            }
        __m256i avg[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c)
            avg[c] = _mm256_srli_epi16(Join(sums[0][c], sums[1][c]), 2);
        __m128i uu, vv;
        unsigned mask;
        ChromaExact(avg, k, uu, vv, mask);
        AddRedo(redo, mask, false, 0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + j), uu);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + j), vv);
        for (; redo != 0; redo &= redo - 1) {
            const int p = j + __builtin_ctz(redo);
            scalar(rgb0 + 2 * Bpp * p, rgb1 + 2 * Bpp * p, y0 + 2 * p, y1 + 2 * p, u + p, v + p, 1);
        }
    }
    if (j < pairs)
        RgbTo420<Bpp>(rgb0 + 2 * Bpp * j, rgb1 + 2 * Bpp * j, y0 + 2 * j, y1 + 2 * j, u + j, v + j, pairs - j);
}

// YUV to RGB, 16 pixels per vector, the chroma keys made once per sample (for 4:2:0 shared by both
// rows). Each value's fraction is carried as a 16-bit binary fraction instead of a remainder in
// thousandths. 1164 Y / 1000 = Y + h + (l - 0.096 Y) / 65536, with h and l the high and low halves of
// Y * 10748. The chroma term of each colour (with the -16 and -128 offsets) is 1000 c + z, z a
// representative of its numerator mod 1000 in 0..4662; it is kept as c + 1 and K = 32768 - f, with f
// = (66 z - floor(0.4640045 z) + 1) mod 65536, which is 65.536 (z mod 1000) raised by 0.98 to 2.0.
// So l + f = 65.536 r + e, with r the remainder of the whole numerator (0..1998) and e in [0.98,
// 26.5]: the carry out of 16 bits is r >= 1000, and the low 16 bits are at most 64 exactly where r is
// 0 or 1000, i.e. where the value is an integer. The double equation falls below an integer for 19
// of the 65,536 (Y, U) pairs (blue), 54 (Y, V) pairs (red) and 4,378 of the 2^24 triples (green);
// the pixels with a colour at an integer of at least 1 are rewritten by the scalar reference.

// Next flagged pixel of a movemask (two bits per lane), removing it.
inline int NextFlagged(unsigned& mask)
{
    const int lane = __builtin_ctz(mask) / 2;
    mask &= ~(3u << (2 * lane));
    return lane;
}

// The constants of the keyed form, each in all 16-bit lanes. Made once per row through an empty asm:
// otherwise the compiler rebuilds them in registers every step and turns products by them into
// shifts and adds; this way they stay in registers or are read from the stack.
struct KeyConstants {
    __m256i k18, k64, k66, k72, k88, k136, k187, k488, k596, k609, k1000, k4195, k10748, k12255, k30409, k32767, k39060, k39911, n222, n276, n32768;
};
TARN_SIMD_INLINE KeyConstants MakeKeyConstants()
{
    KeyConstants k;
    k.k18 = Set16(18);
    __asm__("" : "+x"(k.k18));
    k.k64 = Set16(64);
    __asm__("" : "+x"(k.k64));
    k.k66 = Set16(66);
    __asm__("" : "+x"(k.k66));
    k.k72 = Set16(72);
    __asm__("" : "+x"(k.k72));
    k.k88 = Set16(88);
    __asm__("" : "+x"(k.k88));
    k.k136 = Set16(136);
    __asm__("" : "+x"(k.k136));
    k.k187 = Set16(187);
    __asm__("" : "+x"(k.k187));
    k.k488 = Set16(488);
    __asm__("" : "+x"(k.k488));
    k.k596 = Set16(596);
    __asm__("" : "+x"(k.k596));
    k.k609 = Set16(609);
    __asm__("" : "+x"(k.k609));
    k.k1000 = Set16(1000);
    __asm__("" : "+x"(k.k1000));
    k.k4195 = Set16(4195);
    __asm__("" : "+x"(k.k4195));
    k.k10748 = Set16(10748);
    __asm__("" : "+x"(k.k10748));
    k.k12255 = Set16(12255);
    __asm__("" : "+x"(k.k12255));
    k.k30409 = Set16(30409);
    __asm__("" : "+x"(k.k30409));
    k.k32767 = Set16(32767);
    __asm__("" : "+x"(k.k32767));
    k.k39060 = Set16(39060);
    __asm__("" : "+x"(k.k39060));
    k.k39911 = Set16(39911);
    __asm__("" : "+x"(k.k39911));
    k.n222 = Set16(-222);
    __asm__("" : "+x"(k.n222));
    k.n276 = Set16(-276);
    __asm__("" : "+x"(k.n276));
    k.n32768 = Set16(-32768);
    __asm__("" : "+x"(k.n32768));
    return k;
}

// floor(z / 1000) for z in 0..4662.
TARN_SIMD_INLINE __m256i Thousands(__m256i z, const KeyConstants& k) { return _mm256_srli_epi16(_mm256_mulhi_epu16(z, k.k4195), 6); }

// K = 32768 - f of a representative z.
TARN_SIMD_INLINE __m256i FractionKey(__m256i z, const KeyConstants& k)
{
    return _mm256_sub_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(z, k.k30409), k.k32767), _mm256_mullo_epi16(z, k.k66));
}

// Chroma terms of U and V (one sample per lane): c + 1 and K per colour.
struct ChromaKeys {
    __m256i b1, bk, g1, gk, r1, rk;
};

TARN_SIMD_INLINE ChromaKeys MakeChromaKeys(__m256i U, __m256i V, const KeyConstants& k)
{
    ChromaKeys c;
    // Blue: 2018 U - 276928 = 1000 (2 U - 277) + z, z = 18 U + 72.
    const __m256i zb = _mm256_add_epi16(_mm256_mullo_epi16(U, k.k18), k.k72);
    c.b1 = _mm256_add_epi16(_mm256_add_epi16(U, U), _mm256_add_epi16(Thousands(zb, k), k.n276));
    c.bk = FractionKey(zb, k);
    // Red: 1596 V - 222912 = 1000 (V + floor(596 V / 1000) - 223) + z, z = 596 V mod 1000 + 88.
    const __m256i v596 = _mm256_mulhi_epu16(V, k.k39060);
    const __m256i zr = _mm256_add_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(V, k.k596), _mm256_mullo_epi16(v596, k.k1000)), k.k88);
    c.r1 = _mm256_add_epi16(_mm256_add_epi16(V, v596), _mm256_add_epi16(Thousands(zr, k), k.n222));
    c.rk = FractionKey(zr, k);
    // Green: -813 V - 391 U + 135488 = 1000 (floor(187 V / 1000) + floor(609 U / 1000) - V - U + 135) + z,
    // z = 187 V mod 1000 + 609 U mod 1000 + 488.
    const __m256i t = _mm256_add_epi16(_mm256_mulhi_epu16(V, k.k12255), _mm256_mulhi_epu16(U, k.k39911));
    const __m256i products = _mm256_add_epi16(_mm256_mullo_epi16(V, k.k187), _mm256_mullo_epi16(U, k.k609));
    const __m256i zg = _mm256_add_epi16(_mm256_sub_epi16(products, _mm256_mullo_epi16(t, k.k1000)), k.k488);
    c.g1 = _mm256_add_epi16(_mm256_sub_epi16(t, _mm256_add_epi16(U, V)), _mm256_add_epi16(Thousands(zg, k), k.k136));
    c.gk = FractionKey(zg, k);
    return c;
}

// The luma term of 16 pixels: Y + h, and l - 32768.
struct LumaKey {
    __m256i whole, key;
};
TARN_SIMD_INLINE LumaKey MakeLumaKey(__m256i Y, const KeyConstants& k)
{
    return {_mm256_add_epi16(Y, _mm256_mulhi_epu16(Y, k.k10748)),
            _mm256_xor_si256(_mm256_mullo_epi16(Y, k.k10748), k.n32768)};
}

// One colour: the value (before clamping); `low` gets the low 16 bits of l + f.
TARN_SIMD_INLINE __m256i KeyedColour(const LumaKey& y, __m256i c1, __m256i k, __m256i& low)
{
    low = _mm256_sub_epi16(y.key, k);
    // k > l - 32768 exactly where l + f < 65536 (no carry): the mask is -1 there.
    return _mm256_add_epi16(_mm256_add_epi16(y.whole, c1), _mm256_cmpgt_epi16(k, y.key));
}

// Lanes (int16) whose low fraction is at most 64, as all-ones.
TARN_SIMD_INLINE __m256i AtInteger(__m256i low, const KeyConstants& k)
{
    return _mm256_cmpeq_epi16(_mm256_max_epu16(low, k.k64), k.k64);
}

// pshufb masks (both 128-bit lanes alike) that put byte `channel` of 48 output bytes, chunk `chunk`
// (16 bytes), from a vector holding the even pixels 0, 2, .., 14 in bytes 0..7 and the odd ones in 8..15.
struct Mask32 {
    alignas(32) signed char b[32];
};
constexpr Mask32 PairsToBgr(int chunk, int channel)
{
    Mask32 m{};
    for (int j = 0; j < 32; ++j) {
        const int at = 16 * chunk + j % 16;
        const int p = at / 3;
        m.b[j] = static_cast<signed char>(at % 3 == channel ? (p % 2 == 0 ? p / 2 : 8 + p / 2) : -128);
    }
    return m;
}
constexpr Mask32 PairsBgr[3][3] = {{PairsToBgr(0, 0), PairsToBgr(0, 1), PairsToBgr(0, 2)},
                                   {PairsToBgr(1, 0), PairsToBgr(1, 1), PairsToBgr(1, 2)},
                                   {PairsToBgr(2, 0), PairsToBgr(2, 1), PairsToBgr(2, 2)}};

TARN_SIMD_INLINE __m256i Shuffle32(__m256i v, const Mask32& m)
{
    return _mm256_shuffle_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(m.b)));
}

// 32 pixels of B, G, R (q[parity][colour], int16, pairs 0..15 in order) to 96 bytes.
TARN_SIMD_INLINE void StorePairsBgr(const __m256i q[2][3], std::uint8_t* out)
{
    __m256i bytes[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c)
        bytes[c] = _mm256_packus_epi16(q[0][c], q[1][c]);  // lane h: pixels 16 h .. 16 h + 15
    __m256i chunk[3];  // chunk k of pixels 0..15 | chunk k of pixels 16..31
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        chunk[k] = _mm256_or_si256(_mm256_or_si256(Shuffle32(bytes[0], PairsBgr[k][0]), Shuffle32(bytes[1], PairsBgr[k][1])),
                                   Shuffle32(bytes[2], PairsBgr[k][2]));
    __m256i* o = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(o, _mm256_permute2x128_si256(chunk[0], chunk[1], 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(chunk[2], chunk[0], 0x30));
    _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(chunk[1], chunk[2], 0x31));
}

// Two 16-byte loads as one vector.
TARN_SIMD_INLINE __m256i Load2(const std::uint8_t* lo, const std::uint8_t* hi)
{
    return Join(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)));
}

// Colours of 16 pairs: q[parity][colour] (before clamping) and the low 16 bits of their fraction
// sums; `even` and `odd` are the Y of the pairs' pixels.
TARN_SIMD_INLINE void PairColours(const ChromaKeys& c, __m256i even, __m256i odd, const KeyConstants& k,
                                  __m256i q[2][3], __m256i low[2][3])
{
#pragma GCC unroll 2
    for (int parity = 0; parity < 2; ++parity) {
        const LumaKey y = MakeLumaKey(parity == 0 ? even : odd, k);
        q[parity][0] = KeyedColour(y, c.b1, c.bk, low[parity][0]);
        q[parity][1] = KeyedColour(y, c.g1, c.gk, low[parity][1]);
        q[parity][2] = KeyedColour(y, c.r1, c.rk, low[parity][2]);
    }
}

// Whether any colour of 16 pairs is at an integer.
TARN_SIMD_INLINE bool AnyAtInteger(const __m256i low[2][3], const KeyConstants& k)
{
    const __m256i lowest = _mm256_min_epu16(
        _mm256_min_epu16(_mm256_min_epu16(low[0][0], low[0][1]), _mm256_min_epu16(low[0][2], low[1][0])),
        _mm256_min_epu16(low[1][1], low[1][2]));
    return _mm256_movemask_epi8(AtInteger(lowest, k)) != 0;
}

// Calls rewrite(parity, pair) for the pixels with a colour at an integer of at least 1.
template <typename Rewrite>
TARN_SIMD_INLINE void ForAtInteger(const __m256i q[2][3], const __m256i low[2][3], const KeyConstants& k,
                                   Rewrite rewrite)
{
    for (int parity = 0; parity < 2; ++parity) {
        __m256i flagged = _mm256_setzero_si256();
        for (int c = 0; c < 3; ++c)
            flagged = _mm256_or_si256(flagged, _mm256_and_si256(AtInteger(low[parity][c], k),
                                                                _mm256_cmpgt_epi16(q[parity][c], _mm256_setzero_si256())));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(flagged));
        while (mask != 0)
            rewrite(parity, NextFlagged(mask));
    }
}

// Colours of 16 YUYV pairs (64 bytes), lanes holding pairs 0..15 in order.
TARN_SIMD_INLINE void YuyvColours(const std::uint8_t* in, const KeyConstants& k, __m256i q[2][3], __m256i low[2][3])
{
    // Per 128-bit lane of four pairs: Y of the even pixels, Y of the odd ones; U, V (as int16).
    const __m256i lumaSplit = _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 2, -1, 6, -1, 10, -1, 14, -1, 0, -1, 4, -1,
                                               8, -1, 12, -1, 2, -1, 6, -1, 10, -1, 14, -1);
    const __m256i chromaSplit = _mm256_setr_epi8(1, -1, 5, -1, 9, -1, 13, -1, 3, -1, 7, -1, 11, -1, 15, -1, 1, -1, 5,
                                                 -1, 9, -1, 13, -1, 3, -1, 7, -1, 11, -1, 15, -1);
    const __m256i a = Load2(in, in + 32);       // pairs 0..3 | 8..11
    const __m256i b = Load2(in + 16, in + 48);  // pairs 4..7 | 12..15
    const __m256i ya = _mm256_shuffle_epi8(a, lumaSplit), yb = _mm256_shuffle_epi8(b, lumaSplit);
    const __m256i ca = _mm256_shuffle_epi8(a, chromaSplit), cb = _mm256_shuffle_epi8(b, chromaSplit);
    PairColours(MakeChromaKeys(_mm256_unpacklo_epi64(ca, cb), _mm256_unpackhi_epi64(ca, cb), k),
                _mm256_unpacklo_epi64(ya, yb), _mm256_unpackhi_epi64(ya, yb), k, q, low);
}

// Rewrites by the scalar reference the pixels of 16 YUYV pairs with a colour at an integer of at least 1.
__attribute__((noinline)) TARN_SIMD_TARGET void YuyvRewriteAtIntegers(const std::uint8_t* in, std::uint8_t* out)
{
    const KeyConstants k = MakeKeyConstants();
    __m256i q[2][3], low[2][3];
    YuyvColours(in, k, q, low);
    ForAtInteger(q, low, k, [&](int parity, int pair) {
        const std::uint8_t* px = in + 4 * pair;
        YuvToBgr(px[2 * parity], MakeChromaTerms(px[1], px[3]), out + 6 * pair + 3 * parity);
    });
}

TARN_SIMD_TARGET void YuyvToRgb24Exact(const std::uint8_t* yuyv, std::uint8_t* bgr, int pairs)
{
    const KeyConstants k = MakeKeyConstants();
    int j = 0;
    for (; j + 16 <= pairs; j += 16) {
        __m256i q[2][3], low[2][3];
        YuyvColours(yuyv + 4 * j, k, q, low);
        StorePairsBgr(q, bgr + 6 * j);
        if (AnyAtInteger(low, k))
            YuyvRewriteAtIntegers(yuyv + 4 * j, bgr + 6 * j);
    }
    if (j < pairs)
        YuyvToRgb24(yuyv + 4 * j, bgr + 6 * j, pairs - j);
}

// 4:2:0: the chroma keys of 16 samples serve 16 pairs of each of the two rows.
TARN_SIMD_INLINE ChromaKeys PlanarChromaKeys(const std::uint8_t* u, const std::uint8_t* v, const KeyConstants& k)
{
    return MakeChromaKeys(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))),
                          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), k);
}

// Colours of 16 pairs of a Y row (32 bytes).
TARN_SIMD_INLINE void PlanarRowColours(const std::uint8_t* y, const ChromaKeys& c, const KeyConstants& k,
                                       __m256i q[2][3], __m256i low[2][3])
{
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    PairColours(c, _mm256_srli_epi16(_mm256_slli_epi16(pixels, 8), 8), _mm256_srli_epi16(pixels, 8), k, q, low);
}

// Rewrites by the scalar reference the pixels of 16 pairs of a Y row with a colour at an integer of
// at least 1.
__attribute__((noinline)) TARN_SIMD_TARGET void PlanarRewriteAtIntegers(const std::uint8_t* y, const std::uint8_t* u,
                                                                       const std::uint8_t* v, std::uint8_t* out)
{
    const KeyConstants k = MakeKeyConstants();
    __m256i q[2][3], low[2][3];
    PlanarRowColours(y, PlanarChromaKeys(u, v, k), k, q, low);
    ForAtInteger(q, low, k, [&](int parity, int pair) {
        YuvToBgr(y[2 * pair + parity], MakeChromaTerms(u[pair], v[pair]), out + 6 * pair + 3 * parity);
    });
}

TARN_SIMD_TARGET void Yuv420ToRgb24Exact(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                                         const std::uint8_t* v, std::uint8_t* bgr0, std::uint8_t* bgr1, int pairs)
{
    const KeyConstants k = MakeKeyConstants();
    int j = 0;
    for (; j + 16 <= pairs; j += 16) {
        const ChromaKeys c = PlanarChromaKeys(u + j, v + j, k);
        const std::uint8_t* rows[2] = {y0 + 2 * j, y1 + 2 * j};
        std::uint8_t* outs[2] = {bgr0 + 6 * j, bgr1 + 6 * j};
#pragma GCC unroll 2
        for (int r = 0; r < 2; ++r) {
            __m256i q[2][3], low[2][3];
            PlanarRowColours(rows[r], c, k, q, low);
            StorePairsBgr(q, outs[r]);
            if (AnyAtInteger(low, k))
                PlanarRewriteAtIntegers(rows[r], u + j, v + j, outs[r]);
        }
    }
    if (j < pairs)
        Yuv420ToRgb24(y0 + 2 * j, y1 + 2 * j, u + j, v + j, bgr0 + 6 * j, bgr1 + 6 * j, pairs - j);
}

}  // namespace
}  // namespace Tarn::ColorRows::avx2

namespace Tarn::ColorRows {
const Kernels& Avx2Kernels()
{
    static const Kernels kernels = [] {
        Kernels k = avx2::MakeTable();
        k.Yuv420ToRgb24 = avx2::Yuv420ToRgb24Exact;
        k.YuyvToRgb24 = avx2::YuyvToRgb24Exact;
        k.Rgb24ToYuyv = avx2::RgbToYuyvExact<3>;
        k.Rgb32ToYuyv = avx2::RgbToYuyvExact<4>;
        k.Rgb24To420 = avx2::RgbTo420Exact<3>;
        k.Rgb32To420 = avx2::RgbTo420Exact<4>;
        return k;
    }();
    return kernels;
}
}  // namespace Tarn::ColorRows

#else

namespace Tarn::ColorRows {
const Kernels& Avx2Kernels() { return ScalarKernels(); }
}  // namespace Tarn::ColorRows

#endif
