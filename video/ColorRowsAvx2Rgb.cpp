// AVX2 RGB to YUV rows (RGB24 and RGB32 to YUYV and to 4:2:0) in exact 16-bit integer forms of the
// colour equations (their common ground is described at the top of ColorRowsAvx2.cpp, their
// constants in ColorKeysRgb.h). A file of its own for its compile options (see CMakeLists.txt).
//
// 16 pixels of a row per step (4:2:0: 32 of each row). The double equations fall below an integer
// for 366 of the 2^24 pixels (luma) and for 35 and 102 averages (U, V), all at multiples of 1000
// (chroma: negative ones only); every such multiple other than N = 0 (which is exact) is rewritten
// by the scalar reference, about one pixel in a thousand.
#include "video/ColorRows.h"

#if TARN_X86

#include "video/ColorKeysRgb.h"
#include "video/ColorRowsAvx2.h"

#include <cstdint>

namespace Tarn::ColorRows::avx2 {
namespace {

// Words as little-endian byte pairs.
constexpr Mask32 RepeatWords4(int a, int b, int c, int d) {
    Mask32 m{};
    const int v[4] = {a, b, c, d};
    for (int j = 0; j < 32; j += 2) {
        m.b[j] = static_cast<signed char>(v[j / 2 % 4] & 0xFF);
        m.b[j + 1] = static_cast<signed char>((v[j / 2 % 4] >> 8) & 0xFF);
    }
    return m;
}
// Both lanes: the bytes at `index`.
constexpr Mask32 Bytes16(const int (&index)[16]) {
    Mask32 m{};
    for (int j = 0; j < 32; ++j) m.b[j] = static_cast<signed char>(index[j % 16]);
    return m;
}

// The luma words of a row step hold, per lane, pixels 0, 8, 1, 9, 2, 10, 3, 11 (lane 1: 4, 12, ..,
// 7, 15); the chroma words blocks U0, U4, V0, V4, U1, U5, V1, V5 (lane 1: blocks 2, 6, 3, 7).
constexpr int LumaWordPixel(int word) { return 4 * (word / 8) + word % 8 / 2 + 8 * (word % 2); }
constexpr int ChromaWordBlock(int word) { return 2 * (word / 8) + word % 8 / 4 + 4 * (word % 2); }

// A lane of four 3-byte pixels spread to four bytes B, G, R, 0 each (as RGB32 pixels are); with
// `skew`, the pixels of lane 1 start at its byte 4 (see Load16).
constexpr Mask32 Rgb24Spread(bool skew = false) {
    Mask32 m{};
    for (int j = 0; j < 32; ++j)
        m.b[j] = static_cast<signed char>(j % 4 == 3 ? -128 : 3 * (j % 16 / 4) + j % 4 + (skew && j >= 16 ? 4 : 0));
    return m;
}
// The same lane as two blocks of two pixels: B0, B1, R0, R1, G0, G1, G0, G1 of each (the pairs summed).
constexpr Mask32 ChromaBytes(int bpp, bool skew = false) {
    Mask32 m{};
    constexpr int channel[8] = {0, 0, 2, 2, 1, 1, 1, 1};
    for (int j = 0; j < 32; ++j)
        m.b[j] = static_cast<signed char>(bpp * (2 * (j % 16 / 8) + j % 2) + channel[j % 8] +
                                          (skew && j >= 16 ? 4 : 0));
    return m;
}

constexpr Mask32 Rgb24Bytes = Rgb24Spread(), Rgb24BytesSkewed = Rgb24Spread(true);
constexpr Mask32 ChromaBytes3 = ChromaBytes(3), ChromaBytes3Skewed = ChromaBytes(3, true), ChromaBytes4 = ChromaBytes(4);
namespace Keys = ColorKeys;
namespace E = ColorEquations;
constexpr Mask32 LumaCoefficients = Repeat4(Keys::LumaByteB, Keys::LumaByteG, 1, 0);
constexpr Mask32 LumaPairs = RepeatWords4(Keys::LumaPair, E::LumaFromRN, Keys::LumaPair, E::LumaFromRN);
constexpr Mask32 Ones = Repeat4(1, 1, 1, 1);
// Per block (Ba - Ga, Ra - Ga, Ga - Ba, Ga - Ra): Cb and Cr from the differences.
constexpr Mask32 ChromaCoefficients = RepeatWords4(E::CbFromBN, -E::CbFromRN, E::CrFromBN, -E::CrFromRN);
// Packed luma of two rows (per lane row 0 then row 1, in word order) to pixels 0..3, 8..11 of each.
constexpr Mask32 LumaRows = Bytes16({0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15});
// Chroma of 8 blocks per lane (after packing two halves and gathering each half's lanes): U0 U4 V0
// V4 U1 U5 V1 V5 U2 U6 V2 V6 U3 U7 V3 V7 to U0..U7, V0..V7.
constexpr Mask32 ChromaPlanes = Bytes16({0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15});
// Packed luma and chroma of one row to four YUYV pairs per lane (pairs 0, 1, 4, 5; lane 1: 2, 3, 6, 7).
constexpr Mask32 YuyvPairs = Bytes16({0, 8, 2, 10, 4, 12, 6, 14, 1, 9, 3, 11, 5, 13, 7, 15});

struct RgbConstants {
    __m256i lumaOffset, thousand, chromaWrap, chromaBias, reciprocal, lumaOffsetBytes;
};
TARN_SIMD_INLINE RgbConstants MakeRgbConstants() {
    return {Opaque16(E::LumaOffset),    Opaque16(1000),
            Opaque16(Keys::ChromaWrap), Opaque16(Keys::ChromaBias),
            Opaque16(Keys::Reciprocal1000), Opaque16(E::LumaOffset << 8 | E::LumaOffset)};
}

// 16 pixels as two vectors of eight (pixels 0..3 | 4..7 and 8..11 | 12..15), each lane its four
// pixels' bytes from byte 0, except that of RGB24 lane 1 of `b`, from byte 4 (the skewed masks).
// Reads exactly the 16 pixels, in 128-bit halves (cheaper than a lane-crossing permute).
template <int Bpp>
TARN_SIMD_INLINE void Load16(const std::uint8_t* in, __m256i& a, __m256i& b) {
    const auto half = [in](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)); };
    if constexpr (Bpp == 4) {
        a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
    } else {
        a = _mm256_inserti128_si256(_mm256_castsi128_si256(half(0)), half(12), 1);
        b = _mm256_inserti128_si256(_mm256_castsi128_si256(half(24)), half(32), 1);
    }
}

// The luma numerators of eight pixels, in 32-bit lanes.
template <int Bpp, bool Skewed>
TARN_SIMD_INLINE __m256i LumaNumerators(__m256i px) {
    const __m256i bytes = Bpp == 3 ? Shuffle32(px, Skewed ? Rgb24BytesSkewed : Rgb24Bytes) : px;
    const __m256i pairs = _mm256_maddubs_epi16(bytes, Load(LumaCoefficients));
    return _mm256_madd_epi16(pairs, Load(LumaPairs));
}

// Y - 16 of 16 pixels (in the luma word order); `redo` is not 0 in the lanes to rewrite.
template <int Bpp>
TARN_SIMD_INLINE __m256i LumaLess16(__m256i a, __m256i b, const RgbConstants& k, __m256i& redo) {
    const __m256i na = LumaNumerators<Bpp, false>(a), nb = LumaNumerators<Bpp, true>(b);
    const __m256i quarter =
        _mm256_blend_epi16(_mm256_srli_epi32(na, Keys::LumaShift), _mm256_slli_epi32(nb, 16 - Keys::LumaShift), 0xAA);
    const __m256i low = _mm256_blend_epi16(na, _mm256_slli_epi32(nb, 16), 0xAA);
    const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(quarter, k.reciprocal), Keys::LumaReciprocalShift - 16);
    // Not 0 where N = 1000 q with q >= 1 (see RewriteTestsHold).
    const __m256i whole = _mm256_mullo_epi16(q, k.thousand);
    redo = _mm256_and_si256(_mm256_cmpeq_epi16(low, whole), whole);
    return q;
}
template <int Bpp>
TARN_SIMD_INLINE __m256i Luma16(__m256i a, __m256i b, const RgbConstants& k, __m256i& redo) {
    return _mm256_add_epi16(LumaLess16<Bpp>(a, b, k, redo), k.lumaOffset);
}

// Pair sums of the four blocks of eight pixels: per block the words B, R, G, G.
template <int Bpp, bool Skewed>
TARN_SIMD_INLINE __m256i PairSums(__m256i px) {
    return _mm256_maddubs_epi16(Shuffle32(px, Bpp == 4 ? ChromaBytes4 : Skewed ? ChromaBytes3Skewed : ChromaBytes3),
                                Load(Ones));
}

// The chroma numerators of four blocks from their averages (words Ba, Ra, Ga, Ga): NU, NV per block.
TARN_SIMD_INLINE __m256i ChromaNumerators(__m256i avg) {
    const __m256i d = _mm256_sub_epi16(avg, _mm256_shuffle_epi32(avg, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_madd_epi16(d, Load(ChromaCoefficients));
}

// U and V of eight blocks (in the chroma word order) from the numerators of blocks 0..3 and 4..7;
// `redo` is not 0 in the lanes to rewrite.
TARN_SIMD_INLINE __m256i Chroma16(__m256i na, __m256i nb, const RgbConstants& k, __m256i& redo) {
    const __m256i eighth = _mm256_blend_epi16(_mm256_srai_epi32(na, Keys::ChromaShift),
                                              _mm256_slli_epi32(nb, 16 - Keys::ChromaShift), 0xAA);
    const __m256i low = _mm256_blend_epi16(na, _mm256_slli_epi32(nb, 16), 0xAA);
    // 128 + floor(N / 1000) = floor((floor(N / 8) + ChromaBias) / 125).
    const __m256i c = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(eighth, k.chromaBias), k.reciprocal),
                                        Keys::ChromaReciprocalShift - 16);
    // Not 0 where N = 1000 (c - 128) with c < 128 (see RewriteTestsHold): the double equations of
    // chroma fall below an integer only where it is negative (the 35 and 102 places all are; the
    // exhaustive tests hold it).
    const __m256i whole = _mm256_add_epi16(_mm256_mullo_epi16(c, k.thousand), k.chromaWrap);
    redo = _mm256_and_si256(_mm256_cmpeq_epi16(low, whole), _mm256_cmpgt_epi16(_mm256_setzero_si256(), eighth));
    return c;
}

// The lanes of `redo` that are not 0, one bit per lane (at bit 2 * lane).
TARN_SIMD_INLINE unsigned Flagged(__m256i redo) {
    return ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(redo, _mm256_setzero_si256()))) & 0x55555555u;
}
TARN_SIMD_INLINE bool Any(__m256i redo) { return !_mm256_testz_si256(redo, redo); }

// The rare rewrites: each value of a step whose lane is flagged (bits of Flagged) by the equations
// in doubles. `rgb` and `y` are a row of the step, `u` and `v` its chroma; `rgb1` the second row
// of 4:2:0, or null for YUYV (whose `y` and chroma are the bytes of its output pairs).
template <int Bpp>
__attribute__((noinline)) TARN_SIMD_TARGET void RewriteLuma(const std::uint8_t* rgb, std::uint8_t* y, int step,
                                                            unsigned lanes) {
    for (; lanes != 0; lanes &= lanes - 1) {
        const int p = LumaWordPixel(__builtin_ctz(lanes) / 2);
        const std::uint8_t* px = rgb + Bpp * p;
        y[step * p] = LumaOf(px[0], px[1], px[2]);
    }
}
template <int Bpp>
__attribute__((noinline)) TARN_SIMD_TARGET void RewriteChroma(const std::uint8_t* rgb0, const std::uint8_t* rgb1,
                                                              std::uint8_t* u, std::uint8_t* v, int step,
                                                              unsigned lanes) {
    for (; lanes != 0; lanes &= lanes - 1) {
        const int word = __builtin_ctz(lanes) / 2, block = ChromaWordBlock(word);
        const std::uint8_t* a = rgb0 + 2 * Bpp * block;
        const std::uint8_t* b = rgb1 != nullptr ? rgb1 + 2 * Bpp * block : nullptr;
        int avg[3];
        for (int c = 0; c < 3; ++c)
            avg[c] =
                b != nullptr ? E::BlockAverage(a[c], a[Bpp + c], b[c], b[Bpp + c]) : E::PairAverage(a[c], a[Bpp + c]);
        if (word % 4 < 2)
            u[step * block] = CbOf(avg[0], avg[1], avg[2]);
        else
            v[step * block] = CrOf(avg[0], avg[1], avg[2]);
    }
}

template <int Bpp>
TARN_SIMD_TARGET void RgbToYuyv(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs) {
    const RgbConstants k = MakeRgbConstants();
    int j = 0;
    for (; j + 8 <= pairs; j += 8) {
        __m256i a, b, lumaRedo, chromaRedo;
        Load16<Bpp>(rgb + 2 * Bpp * j, a, b);
        const __m256i y = Luma16<Bpp>(a, b, k, lumaRedo);
        const __m256i c = Chroma16(ChromaNumerators(_mm256_srli_epi16(PairSums<Bpp, false>(a), 1)),
                                   ChromaNumerators(_mm256_srli_epi16(PairSums<Bpp, true>(b), 1)), k, chromaRedo);
        const __m256i out =
            _mm256_permute4x64_epi64(Shuffle32(_mm256_packus_epi16(y, c), YuyvPairs), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(yuyv + 4 * j), out);
        if (Any(_mm256_or_si256(lumaRedo, chromaRedo))) [[unlikely]] {
            std::uint8_t* out = yuyv + 4 * j;
            RewriteLuma<Bpp>(rgb + 2 * Bpp * j, out, 2, Flagged(lumaRedo));
            RewriteChroma<Bpp>(rgb + 2 * Bpp * j, nullptr, out + 1, out + 3, 4, Flagged(chromaRedo));
        }
    }
    if (j < pairs)
        (Bpp == 3 ? ScalarKernels.Rgb24ToYuyv : ScalarKernels.Rgb32ToYuyv)(rgb + 2 * Bpp * j, yuyv + 4 * j, pairs - j);
}

// The rewrites of a flagged 4:2:0 step, out of line (one call per flagged step): luma of the pixels
// 0..15 and 16..31 of each row, chroma of the blocks 0..7 and 8..15.
template <int Bpp>
__attribute__((noinline)) TARN_SIMD_TARGET void Rewrite420Step(const std::uint8_t* rgb0, const std::uint8_t* rgb1,
                                                               std::uint8_t* y0, std::uint8_t* y1, std::uint8_t* u,
                                                               std::uint8_t* v, const __m256i (&redo)[6]) {
    for (int h = 0; h < 2; ++h) {
        RewriteLuma<Bpp>(rgb0 + 16 * Bpp * h, y0 + 16 * h, 1, Flagged(redo[h]));
        RewriteLuma<Bpp>(rgb1 + 16 * Bpp * h, y1 + 16 * h, 1, Flagged(redo[2 + h]));
        RewriteChroma<Bpp>(rgb0 + 16 * Bpp * h, rgb1 + 16 * Bpp * h, u + 8 * h, v + 8 * h, 1, Flagged(redo[4 + h]));
    }
}

// 32 pixels of each row per step (two halves of 16), so that each output row is one store.
template <int Bpp>
TARN_SIMD_TARGET void RgbTo420(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1,
                               std::uint8_t* u, std::uint8_t* v, int pairs) {
    const RgbConstants k = MakeRgbConstants();
    int j = 0;
    for (; j + 16 <= pairs; j += 16) {
        __m256i redo[6], luma[2][2], c[2];
        for (int h = 0; h < 2; ++h) {
            __m256i a0, b0, a1, b1;
            Load16<Bpp>(rgb0 + 2 * Bpp * j + 16 * Bpp * h, a0, b0);
            Load16<Bpp>(rgb1 + 2 * Bpp * j + 16 * Bpp * h, a1, b1);
            luma[0][h] = LumaLess16<Bpp>(a0, b0, k, redo[h]);
            luma[1][h] = LumaLess16<Bpp>(a1, b1, k, redo[2 + h]);
            const __m256i avgA =
                _mm256_srli_epi16(_mm256_add_epi16(PairSums<Bpp, false>(a0), PairSums<Bpp, false>(a1)), 2);
            const __m256i avgB =
                _mm256_srli_epi16(_mm256_add_epi16(PairSums<Bpp, true>(b0), PairSums<Bpp, true>(b1)), 2);
            c[h] = Chroma16(ChromaNumerators(avgA), ChromaNumerators(avgB), k, redo[4 + h]);
        }
        // Luma: per lane the two halves in word order, to pixels 0..31 of the row.
        for (int r = 0; r < 2; ++r) {
            const __m256i row = _mm256_permutevar8x32_epi32(
                Shuffle32(_mm256_packus_epi16(luma[r][0], luma[r][1]), LumaRows), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>((r == 0 ? y0 : y1) + 2 * j),
                                _mm256_add_epi8(row, k.lumaOffsetBytes));
        }
        // Chroma: per half U0 U4 V0 V4 U1 U5 V1 V5 | U2 U6 V2 V6 U3 U7 V3 V7, to U0..U15 | V0..V15.
        const __m256i blocks = _mm256_permute4x64_epi64(_mm256_packus_epi16(c[0], c[1]), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i uv = _mm256_permute4x64_epi64(Shuffle32(blocks, ChromaPlanes), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + j), _mm256_castsi256_si128(uv));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + j), _mm256_extracti128_si256(uv, 1));
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(redo[0], redo[1]), _mm256_or_si256(redo[2], redo[3])),
                            _mm256_or_si256(redo[4], redo[5]));
        if (Any(any)) [[unlikely]]
            Rewrite420Step<Bpp>(rgb0 + 2 * Bpp * j, rgb1 + 2 * Bpp * j, y0 + 2 * j, y1 + 2 * j, u + j, v + j, redo);
    }
    if (j + 8 <= pairs) {  // a last half step of 16 pixels
        __m256i a0, b0, a1, b1, redo0, redo1, chromaRedo;
        Load16<Bpp>(rgb0 + 2 * Bpp * j, a0, b0);
        Load16<Bpp>(rgb1 + 2 * Bpp * j, a1, b1);
        const __m256i luma0 = Luma16<Bpp>(a0, b0, k, redo0);
        const __m256i luma1 = Luma16<Bpp>(a1, b1, k, redo1);
        const __m256i avgA = _mm256_srli_epi16(_mm256_add_epi16(PairSums<Bpp, false>(a0), PairSums<Bpp, false>(a1)), 2);
        const __m256i avgB = _mm256_srli_epi16(_mm256_add_epi16(PairSums<Bpp, true>(b0), PairSums<Bpp, true>(b1)), 2);
        const __m256i c = Chroma16(ChromaNumerators(avgA), ChromaNumerators(avgB), k, chromaRedo);
        // Luma: per lane row 0 then row 1, reordered to rows of 16 pixels.
        const __m256i rows = _mm256_permutevar8x32_epi32(Shuffle32(_mm256_packus_epi16(luma0, luma1), LumaRows),
                                                         _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + 2 * j), _mm256_castsi256_si128(rows));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + 2 * j), _mm256_extracti128_si256(rows, 1));
        // Chroma: U0 U4 V0 V4 U1 U5 V1 V5 | U2 U6 V2 V6 U3 U7 V3 V7 to U0..U7, V0..V7.
        const __m256i uv = Shuffle32(_mm256_permute4x64_epi64(_mm256_packus_epi16(c, c), _MM_SHUFFLE(3, 1, 2, 0)),
                                     ChromaPlanes);
        _mm_storeu_si64(u + j, _mm256_castsi256_si128(uv));
        _mm_storeu_si64(v + j, _mm_unpackhi_epi64(_mm256_castsi256_si128(uv), _mm256_castsi256_si128(uv)));
        if (Any(_mm256_or_si256(_mm256_or_si256(redo0, redo1), chromaRedo))) [[unlikely]] {
            RewriteLuma<Bpp>(rgb0 + 2 * Bpp * j, y0 + 2 * j, 1, Flagged(redo0));
            RewriteLuma<Bpp>(rgb1 + 2 * Bpp * j, y1 + 2 * j, 1, Flagged(redo1));
            RewriteChroma<Bpp>(rgb0 + 2 * Bpp * j, rgb1 + 2 * Bpp * j, u + j, v + j, 1, Flagged(chromaRedo));
        }
        j += 8;
    }
    if (j < pairs)
        (Bpp == 3 ? ScalarKernels.Rgb24To420 : ScalarKernels.Rgb32To420)(
            rgb0 + 2 * Bpp * j, rgb1 + 2 * Bpp * j, y0 + 2 * j, y1 + 2 * j, u + j, v + j, pairs - j);
}

}  // namespace

TARN_SIMD_TARGET void Rgb24ToYuyvExact(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs) {
    RgbToYuyv<3>(rgb, yuyv, pairs);
}
TARN_SIMD_TARGET void Rgb32ToYuyvExact(const std::uint8_t* rgb, std::uint8_t* yuyv, int pairs) {
    RgbToYuyv<4>(rgb, yuyv, pairs);
}
TARN_SIMD_TARGET void Rgb24To420Exact(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0,
                                      std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, int pairs) {
    RgbTo420<3>(rgb0, rgb1, y0, y1, u, v, pairs);
}
TARN_SIMD_TARGET void Rgb32To420Exact(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0,
                                      std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, int pairs) {
    RgbTo420<4>(rgb0, rgb1, y0, y1, u, v, pairs);
}

}  // namespace Tarn::ColorRows::avx2

#undef TARN_SIMD_INLINE
#undef TARN_SIMD_TARGET

#endif
