// The exact 16-bit integer form of the YUV to RGB equations the AVX2 rows use, derived from the
// numerators of ColorEquations.h; each constant is checked here at build time over every input the
// kernels can give it (the checks state in scalar code what the vector code computes). Integers
// only, on any processor. The checks run every (U, V) pair: include it where it is used only.
// Library-internal.
#pragma once

#include "video/ColorEquations.h"

namespace Tarn::ColorKeys {

using namespace ColorEquations;

// ==== YUV to RGB ===================================================================================
//
// Each value's fraction is carried as a 16-bit binary fraction instead of a remainder in thousandths
// (65.536 x 1000 = 65536). The luma term 1164 Y / 1000 = Y + h + (l - 0.096 Y) / 65536, with h and l
// the high and low halves of Y * LumaFraction. The chroma term of each colour (its ChromaTerm, the
// offsets folded in) is 1000 c + z, 0 <= z < 1000; it is kept as c + 1 and K = 32768 - f, with f a
// 16-bit key that exceeds 65.536 z by e (a few units, see KeyHolds). So l + f = 65.536 r + e + 0.096 Y,
// with r the remainder of the whole numerator (0..1998): the carry out of 16 bits is r >= 1000, and
// the low 16 bits are below IntegerBelow exactly where r is 0 or 1000, i.e. where the value is an
// integer.
//
// The kernels carry each key negated, G = -K = f - 32768 (a signed lane), and the integer part one
// less, c: the sum l + G is the low 16 bits of l + f with the top bit flipped, so signed comparisons
// of such sums order the low bits as unsigned ones. So G > l + G (signed) exactly where l + f carries
// (the colour is Y + h + c, plus 1 there), and l + G is below IntegerBelow - 32768 exactly where the
// value is an integer; l needs no bias of its own.

// ceil(0.164 * 65536): the fraction of YScale in 65536ths, rounded up.
inline constexpr int LumaFraction = ((YScaleN - 1000) * 65536 + 999) / 1000;
// LumaFraction exceeds 0.164 * 65536 by LumaSlack / 1000 (0.096).
inline constexpr int LumaSlack = LumaFraction * 1000 - (YScaleN - 1000) * 65536;
static_assert(YScaleN >= 1000 && YScaleN < 2000 && LumaSlack >= 0);

// h = floor(0.164 Y) for every Y, so that l - 0.096 Y = 65.536 (164 Y mod 1000).
constexpr bool LumaFractionHolds() {
    for (int Y = 0; Y < 256; ++Y)
        if (MulHigh(Y, LumaFraction) != FloorDiv((YScaleN - 1000) * Y, 1000)) return false;
    return true;
}
static_assert(LumaFractionHolds());

// A value is at an integer where the low 16 bits of l + f are below this.
inline constexpr int IntegerBelow = 64;

// The key step of a chroma coefficient n per unit of chroma: 65.536 n mod 65536, in thousandths,
// split into the whole step (pmullw) and its fraction in 65536ths (pmulhuw), or in 128ths (a byte of
// a multiply-add).
constexpr long long StepThousandths(int n) { return Mod(65536LL * n, 65536000); }
constexpr int WholeStep(int n) { return static_cast<int>(StepThousandths(n) / 1000); }
constexpr int FractionStep(int n) { return static_cast<int>(StepThousandths(n) % 1000 * 65536 / 1000); }
constexpr int FractionByte(int n) { return static_cast<int>((StepThousandths(n) % 1000 * 128 + 500) / 1000); }
// f at chroma 0 before the lift: 65.536 x (the chroma term at 0) mod 65536, rounded.
constexpr int KeyOrigin(int term0) { return static_cast<int>((Mod(65536LL * term0, 65536000) + 500) / 1000); }
// The key constant of the kernels: K = KeyBase(..) - (the steps of the chroma), wrapped.
constexpr int KeyBase(int term0, int lift) { return Signed16(32768 - (KeyOrigin(term0) + lift)); }

// One chroma byte's colour (blue from U, red from V). The key is K = Base - Whole C - mulhi(C,
// Fraction) (the kernels add -Base instead, for G); c + 1 is ((Scale C + Bias) * Reciprocal >> 16) -
// Drop, a multiply-high form of floor(term / 1000) + 1 found by search (only checked here; the
// kernels subtract Drop + 1, for c).
struct ByteKey {
    int Coefficient;  // the chroma coefficient's numerator
    int Whole, Fraction, Base;
    int Scale, Bias, Reciprocal, Drop;
};
// The lift of f above 65.536 z: any lift that KeyHolds accepts gives the same bytes; these are the
// ones the kernels were tuned with.
inline constexpr int BlueLift = 10, RedLift = 10, GreenLift = 11;

inline constexpr ByteKey Blue{
    BlueFromUN, WholeStep(BlueFromUN), FractionStep(BlueFromUN), KeyBase(BlueChromaTerm(0), BlueLift), 4, 16, 33063,
    284};
inline constexpr ByteKey Red{
    RedFromVN, WholeStep(RedFromVN), FractionStep(RedFromVN), KeyBase(RedChromaTerm(0), RedLift), 2, 49, 52295, 261};

// The key condition on f for a chroma term: f a 16-bit lane not 0, and e = f - 65.536 z in [0, (64000 -
// 255 LumaSlack) / 1000), so that l + f carries exactly where r >= 1000 and its low bits are below
// IntegerBelow exactly where r is 0 or 1000 (with 0.096 Y <= 24.5 and 65.536 > IntegerBelow).
constexpr bool KeyHolds(int f, int term) {
    const long long e = 1000LL * f - 65536LL * Mod(term, 1000);
    return f >= 1 && f <= 65535 && e >= 0 && e + 255LL * LumaSlack < 1000LL * IntegerBelow;
}
// A remainder r mod 1000 of at least 1 puts the low bits at 65.536 or more, above IntegerBelow, and
// one of 999 leaves them below 2^16.
static_assert(65536 >= 1000 * IntegerBelow && 65536LL * 999 + 1000LL * IntegerBelow <= 65536000);

constexpr int ByteKeyOf(const ByteKey& k, int C) { return Wrap16(k.Base - k.Whole * C - MulHigh(C, k.Fraction)); }
constexpr int ByteWholeOf(const ByteKey& k, int C) { return MulHigh(k.Scale * C + k.Bias, k.Reciprocal) - k.Drop; }

constexpr bool ByteKeyHolds(const ByteKey& k, int (*term)(int)) {
    for (int C = 0; C < 256; ++C) {
        const int f = Wrap16(32768 - ByteKeyOf(k, C));
        if (!KeyHolds(f, term(C)) || k.Scale * C + k.Bias > 65535 || ByteWholeOf(k, C) != FloorDiv(term(C), 1000) + 1)
            return false;
    }
    return true;
}
static_assert(ByteKeyHolds(Blue, BlueChromaTerm));
static_assert(ByteKeyHolds(Red, RedChromaTerm));

// Green, from both chroma bytes: K = GreenBase - WholeV V - WholeU U - ((FractionU U + FractionV V) >> 7),
// the fractions from one multiply-add of the (U, V) bytes (GreenChromaTerm subtracts both
// coefficients, hence their negation; the kernels negate it all, for G). The integer part c: 64 c +
// 0.064 z = 0.064 x term, as GreenWhole - WholeU64 U - WholeV64 V less G / 1024 (G = f - 32768, so
// that is 32 - f / 1024), >> 6.
struct GreenKey {
    int WholeU, WholeV, FractionU, FractionV, Base;
    int WholeU64, WholeV64;
};
inline constexpr GreenKey GreenSteps{WholeStep(-GreenFromUN),
                                     WholeStep(-GreenFromVN),
                                     FractionByte(-GreenFromUN),
                                     FractionByte(-GreenFromVN),
                                     KeyBase(GreenChromaTerm(0, 0), GreenLift),
                                     GreenFromUN * 64 / 1000,
                                     GreenFromVN * 64 / 1000};
// Signed bytes of the multiply-add, whose sums stay positive 16-bit words.
static_assert(GreenSteps.FractionU < 128 && GreenSteps.FractionV < 128 &&
              255 * (GreenSteps.FractionU + GreenSteps.FractionV) <= 32767);
static_assert(GreenSteps.WholeU64 < 128 && GreenSteps.WholeV64 < 128);

constexpr int GreenKeyOf(int U, int V) {
    const GreenKey& g = GreenSteps;
    return Wrap16(g.Base - g.WholeV * V - g.WholeU * U - ((g.FractionU * U + g.FractionV * V) >> 7));
}
// The multiply-add of the integer part without its constant (G >> 10 subtracted).
constexpr int GreenWholeTerm(int U, int V) {
    return -GreenSteps.WholeU64 * U - GreenSteps.WholeV64 * V - ShiftRight(Signed16(-GreenKeyOf(U, V)), 10);
}

// The constant of the integer part: the middle of the range in which (constant + GreenWholeTerm) >> 6
// is c for every (U, V); 0 when there is none (which fails the check below).
constexpr int GreenWholeMiddle() {
    int low = -1000000, high = 1000000;
    for (int U = 0; U < 256; ++U)
        for (int V = 0; V < 256; ++V) {
            const int at = 64 * FloorDiv(GreenChromaTerm(U, V), 1000) - GreenWholeTerm(U, V);
            low = at > low ? at : low;
            high = at + 63 < high ? at + 63 : high;
        }
    return low <= high ? (low + high) / 2 : 0;
}
inline constexpr int GreenWhole = GreenWholeMiddle();

constexpr bool GreenKeyHolds() {
    for (int U = 0; U < 256; ++U)
        for (int V = 0; V < 256; ++V) {
            const int term = GreenChromaTerm(U, V);
            const int whole = Signed16(GreenWhole + GreenWholeTerm(U, V));
            if (!KeyHolds(Wrap16(32768 - GreenKeyOf(U, V)), term) || ShiftRight(whole, 6) != FloorDiv(term, 1000))
                return false;
        }
    return true;
}
static_assert(GreenWhole != 0 && GreenKeyHolds());
// The multiply-add of the integer part stays in 16 bits.
static_assert(GreenWhole - 255 * (GreenSteps.WholeU64 + GreenSteps.WholeV64) - 32 > -32768 && GreenWhole + 32 < 32768);

// U = V = ChromaOffset as a (U | V << 8) lane: every colour is then 1.164 (Y - 16), at an integer only
// for Y = 16, where it is 0 and exact.
inline constexpr int NeutralPair = ChromaOffset | ChromaOffset << 8;
constexpr bool NeutralIsExactOnlyAtZero() {
    for (int Y = 0; Y < 256; ++Y)
        if (BlueNumerator(Y, ChromaOffset) % 1000 == 0 && Y != LumaOffset) return false;
    return true;
}
static_assert(NeutralIsExactOnlyAtZero());

}  // namespace Tarn::ColorKeys
