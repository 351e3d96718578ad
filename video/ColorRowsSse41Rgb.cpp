// SSE4.1 RGB to YUV rows (RGB24 and RGB32 to YUYV and to 4:2:0): the exact 16-bit integer forms of
// the AVX2 rows (ColorRowsAvx2Rgb.cpp, constants in ColorKeysRgb.h) in 128-bit vectors, eight pixels
// of a row per step (4:2:0: 16 of each row). The values flagged at multiples of 1000 are rewritten
// by the scalar reference.
#include "video/ColorRows.h"

#if TARN_X86

#include "video/ColorKeysRgb.h"
#include "video/ColorRowsSse41.h"

#include <cstdint>

namespace Tarn::ColorRows::sse41 {
namespace {

// Words as little-endian byte pairs.
constexpr Mask16 RepeatWords4(int a, int b, int c, int d) {
    Mask16 m{};
    const int v[4] = {a, b, c, d};
    for (int j = 0; j < 16; j += 2) {
        m.b[j] = static_cast<signed char>(v[j / 2 % 4] & 0xFF);
        m.b[j + 1] = static_cast<signed char>((v[j / 2 % 4] >> 8) & 0xFF);
    }
    return m;
}
constexpr Mask16 Bytes16(const int (&index)[16]) {
    Mask16 m{};
    for (int j = 0; j < 16; ++j) m.b[j] = static_cast<signed char>(index[j]);
    return m;
}

// The luma words of a step hold pixels 0, 4, 1, 5, 2, 6, 3, 7; the chroma words blocks U0, U2, V0,
// V2, U1, U3, V1, V3.
constexpr int LumaWordPixel(int word) { return word / 2 + 4 * (word % 2); }
constexpr int ChromaWordBlock(int word) { return word / 4 + 2 * (word % 2); }

// Four 3-byte pixels spread to four bytes B, G, R, 0 each (as RGB32 pixels are).
constexpr Mask16 Rgb24Spread() {
    Mask16 m{};
    for (int j = 0; j < 16; ++j) m.b[j] = static_cast<signed char>(j % 4 == 3 ? -128 : 3 * (j / 4) + j % 4);
    return m;
}
// Four pixels as two blocks of two: B0, B1, R0, R1, G0, G1, G0, G1 of each (the pairs summed).
constexpr Mask16 ChromaBytes(int bpp) {
    Mask16 m{};
    constexpr int channel[8] = {0, 0, 2, 2, 1, 1, 1, 1};
    for (int j = 0; j < 16; ++j) m.b[j] = static_cast<signed char>(bpp * (2 * (j / 8) + j % 2) + channel[j % 8]);
    return m;
}

constexpr Mask16 Rgb24Bytes = Rgb24Spread();
constexpr Mask16 ChromaBytes3 = ChromaBytes(3), ChromaBytes4 = ChromaBytes(4);
namespace Keys = ColorKeys;
namespace E = ColorEquations;
constexpr Mask16 LumaCoefficients = Repeat4(Keys::LumaByteB, Keys::LumaByteG, 1, 0);
constexpr Mask16 LumaPairs = RepeatWords4(Keys::LumaPair, E::LumaFromRN, Keys::LumaPair, E::LumaFromRN);
constexpr Mask16 Ones = Repeat4(1, 1, 1, 1);
// Per block (Ba - Ga, Ra - Ga, Ga - Ba, Ga - Ra): Cb and Cr from the differences.
constexpr Mask16 ChromaCoefficients = RepeatWords4(E::CbFromBN, -E::CbFromRN, E::CrFromBN, -E::CrFromRN);
// Packed luma and chroma of one row to its four YUYV pairs.
constexpr Mask16 YuyvPairs = Bytes16({0, 8, 2, 10, 4, 12, 6, 14, 1, 9, 3, 11, 5, 13, 7, 15});
// Packed luma of 16 pixels of a row (two halves in word order) to pixels 0..15.
constexpr Mask16 LumaOrder = Bytes16({0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15});
// Packed chroma of blocks 0..3 (U0 U2 V0 V2 U1 U3 V1 V3) and 4..7 to U0..U7, V0..V7.
constexpr Mask16 ChromaRows = Bytes16({0, 4, 1, 5, 8, 12, 9, 13, 2, 6, 3, 7, 10, 14, 11, 15});

struct RgbConstants {
    __m128i lumaOffset, thousand, chromaWrap, chromaBias, reciprocal, lumaOffsetBytes;
};
TARN_SIMD_INLINE RgbConstants MakeRgbConstants() {
    return {Opaque16(E::LumaOffset),     Opaque16(1000),           Opaque16(Keys::ChromaWrap),
            Opaque16(Keys::ChromaBias),  Opaque16(Keys::Reciprocal1000), Opaque16(E::LumaOffset << 8 | E::LumaOffset)};
}

// Eight pixels as two vectors of four (pixels 0..3 and 4..7), each its pixels' bytes from byte 0.
// Reads exactly the eight pixels.
template <int Bpp>
TARN_SIMD_INLINE void Load8(const std::uint8_t* in, __m128i& a, __m128i& b) {
    const __m128i* p = reinterpret_cast<const __m128i*>(in);
    if constexpr (Bpp == 4) {
        a = _mm_loadu_si128(p);
        b = _mm_loadu_si128(p + 1);
    } else {
        a = _mm_loadu_si128(p);
        b = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)), 4);
    }
}

// The luma numerators of four pixels, in 32-bit lanes.
template <int Bpp>
TARN_SIMD_INLINE __m128i LumaNumerators(__m128i px) {
    const __m128i bytes = Bpp == 3 ? Shuffle16(px, Rgb24Bytes) : px;
    const __m128i pairs = _mm_maddubs_epi16(bytes, Load(LumaCoefficients));
    return _mm_madd_epi16(pairs, Load(LumaPairs));
}

// Y - 16 of eight pixels (in the luma word order); `redo` is not 0 in the lanes to rewrite.
template <int Bpp>
TARN_SIMD_INLINE __m128i LumaLess16(__m128i a, __m128i b, const RgbConstants& k, __m128i& redo) {
    const __m128i na = LumaNumerators<Bpp>(a), nb = LumaNumerators<Bpp>(b);
    const __m128i quarter =
        _mm_blend_epi16(_mm_srli_epi32(na, Keys::LumaShift), _mm_slli_epi32(nb, 16 - Keys::LumaShift), 0xAA);
    const __m128i low = _mm_blend_epi16(na, _mm_slli_epi32(nb, 16), 0xAA);
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(quarter, k.reciprocal), Keys::LumaReciprocalShift - 16);
    // Not 0 where N = 1000 q with q >= 1 (see ColorKeys::RewriteTestsHold).
    const __m128i whole = _mm_mullo_epi16(q, k.thousand);
    redo = _mm_and_si128(_mm_cmpeq_epi16(low, whole), whole);
    return q;
}
template <int Bpp>
TARN_SIMD_INLINE __m128i Luma8(__m128i a, __m128i b, const RgbConstants& k, __m128i& redo) {
    return _mm_add_epi16(LumaLess16<Bpp>(a, b, k, redo), k.lumaOffset);
}

// Pair sums of the two blocks of four pixels: per block the words B, R, G, G.
template <int Bpp>
TARN_SIMD_INLINE __m128i PairSums(__m128i px) {
    return _mm_maddubs_epi16(Shuffle16(px, Bpp == 3 ? ChromaBytes3 : ChromaBytes4), Load(Ones));
}

// The chroma numerators of two blocks from their averages (words Ba, Ra, Ga, Ga): NU, NV per block.
TARN_SIMD_INLINE __m128i ChromaNumerators(__m128i avg) {
    const __m128i d = _mm_sub_epi16(avg, _mm_shuffle_epi32(avg, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_madd_epi16(d, Load(ChromaCoefficients));
}

// U and V of four blocks (in the chroma word order) from the numerators of blocks 0, 1 and 2, 3;
// `redo` is not 0 in the lanes to rewrite.
TARN_SIMD_INLINE __m128i Chroma8(__m128i na, __m128i nb, const RgbConstants& k, __m128i& redo) {
    const __m128i eighth =
        _mm_blend_epi16(_mm_srai_epi32(na, Keys::ChromaShift), _mm_slli_epi32(nb, 16 - Keys::ChromaShift), 0xAA);
    const __m128i low = _mm_blend_epi16(na, _mm_slli_epi32(nb, 16), 0xAA);
    // 128 + floor(N / 1000) = floor((floor(N / 8) + ChromaBias) / 125).
    const __m128i c = _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(eighth, k.chromaBias), k.reciprocal),
                                     Keys::ChromaReciprocalShift - 16);
    // Not 0 where N = 1000 (c - 128) with c < 128: the double equations of chroma fall below an
    // integer only where it is negative (the 35 and 102 places all are; the exhaustive tests hold it).
    const __m128i whole = _mm_add_epi16(_mm_mullo_epi16(c, k.thousand), k.chromaWrap);
    redo = _mm_and_si128(_mm_cmpeq_epi16(low, whole), _mm_cmpgt_epi16(_mm_setzero_si128(), eighth));
    return c;
}

// The lanes of `redo` that are not 0, one bit per lane (at bit 2 * lane).
TARN_SIMD_INLINE unsigned Flagged(__m128i redo) {
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(redo, _mm_setzero_si128()))) & 0x5555u;
}
TARN_SIMD_INLINE bool Any(__m128i redo) { return !_mm_testz_si128(redo, redo); }

// The rare rewrites, by the equations in doubles (as in ColorRowsAvx2Rgb.cpp).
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
    for (; j + 4 <= pairs; j += 4) {
        __m128i a, b, lumaRedo, chromaRedo;
        Load8<Bpp>(rgb + 2 * Bpp * j, a, b);
        const __m128i y = Luma8<Bpp>(a, b, k, lumaRedo);
        const __m128i c = Chroma8(ChromaNumerators(_mm_srli_epi16(PairSums<Bpp>(a), 1)),
                                  ChromaNumerators(_mm_srli_epi16(PairSums<Bpp>(b), 1)), k, chromaRedo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yuyv + 4 * j), Shuffle16(_mm_packus_epi16(y, c), YuyvPairs));
        if (Any(_mm_or_si128(lumaRedo, chromaRedo))) [[unlikely]] {
            std::uint8_t* out = yuyv + 4 * j;
            RewriteLuma<Bpp>(rgb + 2 * Bpp * j, out, 2, Flagged(lumaRedo));
            RewriteChroma<Bpp>(rgb + 2 * Bpp * j, nullptr, out + 1, out + 3, 4, Flagged(chromaRedo));
        }
    }
    if (j < pairs)
        (Bpp == 3 ? ScalarKernels.Rgb24ToYuyv : ScalarKernels.Rgb32ToYuyv)(rgb + 2 * Bpp * j, yuyv + 4 * j, pairs - j);
}

// The rewrites of a flagged 4:2:0 step, out of line (one call per flagged step): luma of the pixels
// 0..7 and 8..15 of each row, chroma of the blocks 0..3 and 4..7.
template <int Bpp>
__attribute__((noinline)) TARN_SIMD_TARGET void Rewrite420Step(const std::uint8_t* rgb0, const std::uint8_t* rgb1,
                                                               std::uint8_t* y0, std::uint8_t* y1, std::uint8_t* u,
                                                               std::uint8_t* v, const __m128i (&redo)[6]) {
    for (int h = 0; h < 2; ++h) {
        RewriteLuma<Bpp>(rgb0 + 8 * Bpp * h, y0 + 8 * h, 1, Flagged(redo[h]));
        RewriteLuma<Bpp>(rgb1 + 8 * Bpp * h, y1 + 8 * h, 1, Flagged(redo[2 + h]));
        RewriteChroma<Bpp>(rgb0 + 8 * Bpp * h, rgb1 + 8 * Bpp * h, u + 4 * h, v + 4 * h, 1, Flagged(redo[4 + h]));
    }
}

// 16 pixels of each row per step (two halves of eight), so that each output row is one store.
template <int Bpp>
TARN_SIMD_TARGET void RgbTo420(const std::uint8_t* rgb0, const std::uint8_t* rgb1, std::uint8_t* y0, std::uint8_t* y1,
                               std::uint8_t* u, std::uint8_t* v, int pairs) {
    const RgbConstants k = MakeRgbConstants();
    int j = 0;
    for (; j + 8 <= pairs; j += 8) {
        __m128i redo[6], luma[2][2], n[4];
        for (int h = 0; h < 2; ++h) {
            __m128i a0, b0, a1, b1;
            Load8<Bpp>(rgb0 + 2 * Bpp * j + 8 * Bpp * h, a0, b0);
            Load8<Bpp>(rgb1 + 2 * Bpp * j + 8 * Bpp * h, a1, b1);
            luma[0][h] = LumaLess16<Bpp>(a0, b0, k, redo[h]);
            luma[1][h] = LumaLess16<Bpp>(a1, b1, k, redo[2 + h]);
            n[2 * h] = ChromaNumerators(_mm_srli_epi16(_mm_add_epi16(PairSums<Bpp>(a0), PairSums<Bpp>(a1)), 2));
            n[2 * h + 1] = ChromaNumerators(_mm_srli_epi16(_mm_add_epi16(PairSums<Bpp>(b0), PairSums<Bpp>(b1)), 2));
        }
        const __m128i c0 = Chroma8(n[0], n[1], k, redo[4]), c1 = Chroma8(n[2], n[3], k, redo[5]);
        // Luma: pixels 0, 4, 1, 5, 2, 6, 3, 7, then 8, 12, ..., to pixels 0..15 of the row.
        const __m128i row0 = Shuffle16(_mm_packus_epi16(luma[0][0], luma[0][1]), LumaOrder);
        const __m128i row1 = Shuffle16(_mm_packus_epi16(luma[1][0], luma[1][1]), LumaOrder);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + 2 * j), _mm_add_epi8(row0, k.lumaOffsetBytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + 2 * j), _mm_add_epi8(row1, k.lumaOffsetBytes));
        // Chroma: U0 U2 V0 V2 U1 U3 V1 V3, then blocks 4..7 alike, to U0..U7, V0..V7.
        const __m128i uv = Shuffle16(_mm_packus_epi16(c0, c1), ChromaRows);
        _mm_storeu_si64(u + j, uv);
        _mm_storeu_si64(v + j, _mm_unpackhi_epi64(uv, uv));
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(redo[0], redo[1]), _mm_or_si128(redo[2], redo[3])),
                                         _mm_or_si128(redo[4], redo[5]));
        if (Any(any)) [[unlikely]]
            Rewrite420Step<Bpp>(rgb0 + 2 * Bpp * j, rgb1 + 2 * Bpp * j, y0 + 2 * j, y1 + 2 * j, u + j, v + j, redo);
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

}  // namespace Tarn::ColorRows::sse41

#undef TARN_SIMD_INLINE
#undef TARN_SIMD_TARGET

#endif
