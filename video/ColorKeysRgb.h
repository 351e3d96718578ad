// The exact 16-bit integer form of the RGB to YUV equations the AVX2 rows use, derived from the
// numerators of ColorEquations.h and checked here at build time. Integers only, on any processor.
// Library-internal.
#pragma once

#include "video/ColorEquations.h"

namespace Tarn::ColorKeys {

using namespace ColorEquations;

// Luma is 16 + floor(N / 1000), chroma 128 + floor(N / 1000) of the integer averages. The numerators
// are exact 32-bit lanes of two multiply-adds: luma as LumaPair (LumaB7 B + LumaG36 G) + LumaFromRN R (a
// pmaddubsw of the pixel bytes, whose coefficients are signed bytes, and a pmaddwd); chroma as one
// pmaddwd of the differences (B - G, R - G). Each numerator then goes to a 16-bit lane divided by 4
// (luma, N < 2^18) or by 8 (chroma, signed, then offset by ChromaOffset x 125), where the division by
// the rest of 1000 is a multiply-high by Reciprocal1000.

inline constexpr int LumaPair = [] {  // the greatest common divisor of the blue and green coefficients
    int a = LumaFromBN, b = LumaFromGN;
    while (b != 0) {
        const int t = a % b;
        a = b;
        b = t;
    }
    return a;
}();
inline constexpr int LumaByteB = LumaFromBN / LumaPair;
inline constexpr int LumaByteG = LumaFromGN / LumaPair;
static_assert(LumaByteB <= 127 && LumaByteG <= 127 && 255 * (LumaByteB + LumaByteG) <= 32767);

inline constexpr int LumaShift = 2;    // luma numerators / 4 in a 16-bit lane
inline constexpr int ChromaShift = 3;  // chroma numerators / 8, signed
inline constexpr int LumaMaxNumerator = LumaNumerator(255, 255, 255);
inline constexpr int ChromaMaxNumerator = CbFromBN * 255 > CrFromRN * 255 ? CbFromBN * 255 : CrFromRN * 255;
static_assert(LumaMaxNumerator >> LumaShift < 65536);

// floor(x / 250) = (x * Reciprocal1000) >> 23 and floor(x / 125) = (x * Reciprocal1000) >> 22: the
// reciprocal rounded up is exact while x times its excess stays below 2^23 (2^22).
inline constexpr int LumaReciprocalShift = 23;
inline constexpr int ChromaReciprocalShift = 22;
inline constexpr int Reciprocal1000 = ((1 << LumaReciprocalShift) + (1000 >> LumaShift) - 1) / (1000 >> LumaShift);
static_assert(Reciprocal1000 == ((1 << ChromaReciprocalShift) + (1000 >> ChromaShift) - 1) / (1000 >> ChromaShift));
static_assert(Reciprocal1000 < 65536 && LumaReciprocalShift >= 16 && ChromaReciprocalShift >= 16);
static_assert(static_cast<long long>(LumaMaxNumerator >> LumaShift) *
                  (static_cast<long long>(Reciprocal1000) * (1000 >> LumaShift) - (1 << LumaReciprocalShift)) <
              (1 << LumaReciprocalShift));
// Chroma numerators / 8 plus the offset lie in 0..ChromaTop.
inline constexpr int ChromaBias = ChromaOffset * (1000 >> ChromaShift);
inline constexpr int ChromaTop = ChromaBias + (ChromaMaxNumerator >> ChromaShift);
static_assert(ChromaBias - (ChromaMaxNumerator >> ChromaShift) - 1 >= 0 && ChromaTop < 32768);
static_assert(static_cast<long long>(ChromaTop) *
                  (static_cast<long long>(Reciprocal1000) * (1000 >> ChromaShift) - (1 << ChromaReciprocalShift)) <
              (1 << ChromaReciprocalShift));

// The rewrite tests compare the low 16 bits of N with those of 1000 q. Luma: 1000 q is not 0 mod
// 2^16 for every q >= 1 a pixel can reach, so a multiple N = 1000 q other than 0 is flagged. Chroma:
// 1000 (c - 128) mod 2^16 is 1000 c + ChromaWrap, 0 only for c = 128.
inline constexpr int ChromaWrap = Wrap16(-1000LL * ChromaOffset);
constexpr bool RewriteTestsHold() {
    for (int q = 1; q <= LumaMaxNumerator / 1000; ++q)
        if (Wrap16(1000LL * q) == 0) return false;
    for (int c = 0; c < 256; ++c)
        if (Wrap16(1000LL * (c - ChromaOffset)) != Wrap16(1000LL * c + ChromaWrap) ||
            (Wrap16(1000LL * c + ChromaWrap) == 0) != (c == ChromaOffset))
            return false;
    return true;
}
static_assert(RewriteTestsHold());

}  // namespace Tarn::ColorKeys
