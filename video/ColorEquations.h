// The colour equations, once: the coefficients as the double reference multiplies them, and the exact
// integer numerators every integer kernel derives its constants from. Library-internal.
//
// Every value of the equations is offset + N / 1000 for an exact integer numerator N of the bytes
// (for luma N = 98 B + 504 G + 257 R; for blue N = 1164 (Y - 16) + 2018 (U - 128)), because every
// coefficient is an exact number of thousandths; the checks below make that a build condition.
#pragma once

#include <cstdint>

namespace Tarn::ColorEquations {

// --- Coefficients, as the reference multiplies them ------------------------------------------------

inline constexpr int LumaOffset = 16;     // Y - 16; luma + 16
inline constexpr int ChromaOffset = 128;  // U - 128, V - 128; chroma + 128

// YUV to RGB: B = 1.164 (Y - 16) + 2.018 u, G = 1.164 (Y - 16) - 0.813 v - 0.391 u, R = 1.164 (Y - 16) + 1.596 v.
inline constexpr double YScale = 1.164;
inline constexpr double BlueFromU = 2.018;
inline constexpr double GreenFromU = 0.391;  // subtracted
inline constexpr double GreenFromV = 0.813;  // subtracted
inline constexpr double RedFromV = 1.596;

// RGB to YUV: luma of a pixel, chroma of the averaged pixels.
inline constexpr double LumaFromB = 0.098;
inline constexpr double LumaFromG = 0.504;
inline constexpr double LumaFromR = 0.257;
inline constexpr double CbFromB = 0.439;
inline constexpr double CbFromG = 0.291;  // subtracted
inline constexpr double CbFromR = 0.148;  // subtracted
inline constexpr double CrFromR = 0.439;
inline constexpr double CrFromG = 0.368;  // subtracted
inline constexpr double CrFromB = 0.071;  // subtracted

// --- Numerators ------------------------------------------------------------------------------------

// A coefficient in thousandths; IsThousandths says the integer names the very double.
// NOLINTNEXTLINE(bugprone-incorrect-roundings): positive constants only, each checked by IsThousandths.
constexpr int Thousandths(double c) { return static_cast<int>(c * 1000.0 + 0.5); }
constexpr bool IsThousandths(double c) { return c > 0 && Thousandths(c) / 1000.0 == c; }

static_assert(IsThousandths(YScale) && IsThousandths(BlueFromU) && IsThousandths(GreenFromU) &&
              IsThousandths(GreenFromV) && IsThousandths(RedFromV));
static_assert(IsThousandths(LumaFromB) && IsThousandths(LumaFromG) && IsThousandths(LumaFromR));
static_assert(IsThousandths(CbFromB) && IsThousandths(CbFromG) && IsThousandths(CbFromR) && IsThousandths(CrFromR) &&
              IsThousandths(CrFromG) && IsThousandths(CrFromB));

inline constexpr int YScaleN = Thousandths(YScale);
inline constexpr int BlueFromUN = Thousandths(BlueFromU);
inline constexpr int GreenFromUN = Thousandths(GreenFromU);
inline constexpr int GreenFromVN = Thousandths(GreenFromV);
inline constexpr int RedFromVN = Thousandths(RedFromV);
inline constexpr int LumaFromBN = Thousandths(LumaFromB);
inline constexpr int LumaFromGN = Thousandths(LumaFromG);
inline constexpr int LumaFromRN = Thousandths(LumaFromR);
inline constexpr int CbFromBN = Thousandths(CbFromB);
inline constexpr int CbFromGN = Thousandths(CbFromG);
inline constexpr int CbFromRN = Thousandths(CbFromR);
inline constexpr int CrFromRN = Thousandths(CrFromR);
inline constexpr int CrFromGN = Thousandths(CrFromG);
inline constexpr int CrFromBN = Thousandths(CrFromB);

// The coefficients of each chroma equation add up to 0, so a chroma numerator is a combination of
// the two differences B - G and R - G.
static_assert(CbFromBN - CbFromGN - CbFromRN == 0);
static_assert(CrFromRN - CrFromGN - CrFromBN == 0);

// The chroma terms of the YUV to RGB equations with the luma offset folded in: each colour's
// numerator is YScaleN * Y + a term of the chroma alone.
constexpr int BlueChromaTerm(int U) { return BlueFromUN * (U - ChromaOffset) - YScaleN * LumaOffset; }
constexpr int RedChromaTerm(int V) { return RedFromVN * (V - ChromaOffset) - YScaleN * LumaOffset; }
constexpr int GreenChromaTerm(int U, int V) {
    return -GreenFromVN * (V - ChromaOffset) - GreenFromUN * (U - ChromaOffset) - YScaleN * LumaOffset;
}

// Numerators of the colours (value = floor(N / 1000) before clamping).
constexpr int BlueNumerator(int Y, int U) { return YScaleN * Y + BlueChromaTerm(U); }
constexpr int RedNumerator(int Y, int V) { return YScaleN * Y + RedChromaTerm(V); }
constexpr int GreenNumerator(int Y, int U, int V) { return YScaleN * Y + GreenChromaTerm(U, V); }

// Numerators of luma and chroma (value = offset + floor(N / 1000)).
constexpr int LumaNumerator(int B, int G, int R) { return LumaFromBN * B + LumaFromGN * G + LumaFromRN * R; }
constexpr int CbNumerator(int Ba, int Ga, int Ra) { return CbFromBN * Ba - CbFromGN * Ga - CbFromRN * Ra; }
constexpr int CrNumerator(int Ba, int Ga, int Ra) { return CrFromRN * Ra - CrFromGN * Ga - CrFromBN * Ba; }

// floor(n / d) for d > 0.
constexpr int FloorDiv(long long n, long long d) { return static_cast<int>(n >= 0 ? n / d : -((-n + d - 1) / d)); }
// n mod d in 0..d - 1 for d > 0.
constexpr long long Mod(long long n, long long d) { return (n % d + d) % d; }

// clamp(floor(n / 1000)): the byte the exact equations give for a numerator.
constexpr int ByteOf(int n) {
    const int q = FloorDiv(n, 1000);
    return q < 0 ? 0 : (q > 255 ? 255 : q);
}

// --- 16-bit lanes ----------------------------------------------------------------------------------
// Scalar statements of the lane operations the integer kernels' build-time checks follow.

// The low 16 bits of x, as pmullw, paddw and psubw leave them.
constexpr int Wrap16(long long x) { return static_cast<int>(Mod(x, 65536)); }
// A 16-bit lane read signed.
constexpr int Signed16(long long x) { return Wrap16(x) >= 32768 ? Wrap16(x) - 65536 : Wrap16(x); }
// pmulhuw.
constexpr int MulHigh(int a, int b) { return static_cast<int>((static_cast<long long>(a) * b) >> 16); }
// Arithmetic shift right of a signed value.
constexpr int ShiftRight(int x, int s) { return FloorDiv(x, 1LL << s); }

// --- The chroma averages ---------------------------------------------------------------------------

// Chroma is taken of integer averages of the pixels' bytes, formed before any conversion to double:
// of a pixel pair (YUYV) or of a 2 x 2 block (4:2:0).
constexpr int PairAverage(int a, int b) { return (a + b) / 2; }
constexpr int BlockAverage(int a, int b, int c, int d) { return (a + b + c + d) / 4; }

}  // namespace Tarn::ColorEquations
