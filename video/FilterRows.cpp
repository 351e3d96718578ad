// Row kernels of the filters and picture adjustments. The scalar loops are the reference; on x86 the
// same arithmetic runs in 128-bit vectors from the SSE4.1 level on, and in AVX2 vectors at the AVX2 level;
// on AArch64 in NEON vectors.
#include "video/FilterRows.h"

#include <cstdlib>

#if TARN_X86
#include <immintrin.h>
#elif TARN_ARM
#include <arm_neon.h>
#endif

namespace Tarn::FilterRows {

// Prepares nine weights, stored row by row as a 3x3 kernel, for FilterRow. Divisor is set first
// because the exact loop needs it for whichever kernel comes in. Vector is set last, once the
// 16-bit arithmetic is known to fit, so an early return comes before it and the other fields
// matter only to the vector loops.
Plan MakePlan(const int* kernel) {
    Plan plan;
    long long sum = 0;
    long long magnitudes = 0;
    for (int i = 0; i < 9; ++i) {
        sum += kernel[i];
        // Widened before the absolute value is taken, because the magnitude of INT_MIN does not
        // fit an int.
        magnitudes += std::llabs(static_cast<long long>(kernel[i]));
    }
    plan.Divisor = sum;
    // This bound keeps the vector sums in signed 16-bit lanes. Weights whose magnitudes add up to
    // 128 reach at most 128 * 255 = 32640 in either direction, partial sums included; a total of
    // 129 could reach 32895, past 32767.
    if (magnitudes > 128) return plan;
    // For a negative sum both weights and divisor change sign, which leaves the quotient as it was
    // and lets the vector code work with a positive divisor: weights that sum to -4 become weights
    // that sum to 4. A sum of 0 changes nothing.
    const int sign = sum < 0 ? -1 : 1;
    for (int i = 0; i < 9; ++i) plan.Weights[i] = static_cast<std::int16_t>(sign * kernel[i]);
    plan.Magnitude = static_cast<int>(sign * sum);
    // Magnitudes 0 and 1 skip the division, and the sums go straight to the saturating pack. From
    // 2 on, the lanes multiply by a reciprocal, and if MakeDivision fails for the magnitude the
    // function returns before Vector is set.
    plan.Divide = plan.Magnitude >= 2;
    if (plan.Divide && !MakeDivision(plan.Magnitude, plan.Multiplier, plan.Limit)) return plan;
    plan.Vector = true;
    return plan;
}

namespace {

// Out of line, as MapBytes: the vector kernels, which inline everything else, call them for the rest
// of a row.
__attribute__((noinline)) void FilterBytesExact(const unsigned char* const* rows, unsigned char* out, std::size_t from,
                                                std::size_t to, const int* kernel, long long divisor) {
    // The range is half open and j counts bytes from the start of the row, so a vector loop can
    // pass its own j for the tail. Nothing is written when from equals to.
    for (std::size_t j = from; j < to; ++j) out[j] = FilterByteExact(kernel, divisor, rows, j);
}

void FilterRowScalar(const unsigned char* const* rows, unsigned char* out, std::size_t rowBytes, const int* kernel,
                     const Plan& plan) {
    // The first and last three bytes, one pixel at each end, have no neighbour on one side and are
    // not written here. rowBytes must be at least 3, as the subtraction is unsigned; values from 3
    // to 6 give an empty range.
    FilterBytesExact(rows, out, 3, rowBytes - 3, kernel, plan.Divisor);
}

unsigned char ContrastByte(int v, long long c) {
    long long r;
    if (v > 128) {
        // Moves v away from 128 for positive c and towards it for negative c, by c / 128 of its
        // distance. With c = 64, 200 becomes 200 + 72 * 64 / 128 = 236, and 28 becomes 28 - 50 =
        // -22, which the last line clamps to 0.
        r = v + (v - 128) * c / 128;
        // A strongly negative c would carry v across the middle and invert the picture: with c =
        // -256, 200 would become 56. Such values stop at 128.
        if (c < 0 && r < 128) r = 128;
    } else {
        r = v - (128 - v) * c / 128;
        if (c < 0 && r > 128) r = 128;
    }
    return static_cast<unsigned char>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// dst[i] = map(src[i]) for a function of the byte value alone; a longer run goes through a table made
// for the call, which keeps data-dependent branches out of the loop.
template <typename Map>
__attribute__((noinline)) void MapBytes(const unsigned char* src, unsigned char* dst, std::size_t bytes, Map map) {
    // Filling the table takes 256 calls of map, so a run no longer than that is mapped directly.
    // Both loops read a position before writing it, which allows dst to be the same buffer as src.
    if (bytes <= 256) {
        for (std::size_t i = 0; i < bytes; ++i) dst[i] = map(src[i]);
        return;
    }
    unsigned char table[256];
    for (int v = 0; v < 256; ++v) table[v] = map(v);
    for (std::size_t i = 0; i < bytes; ++i) dst[i] = table[src[i]];
}

void ContrastScalar(const unsigned char* src, unsigned char* dst, std::size_t bytes, long long c) {
    MapBytes(src, dst, bytes, [c](int v) { return ContrastByte(v, c); });
}

void AddOffsetScalar(const unsigned char* src, unsigned char* dst, std::size_t bytes, int offset) {
    MapBytes(src, dst, bytes, [offset](int v) {
        v += offset;
        return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    });
}

// Contrast as vector arithmetic: with d = v - 128, t = |d| and a = |c| (capped where the result no
// longer changes: 32767 for c >= 0, 128 for c < 0), q = floor(t * a / 128) = mulhi(t << 8, 2a), taken
// in 16-bit lanes and saturated to a byte. For c >= 0, r = v + q above 128 and v - q otherwise, both
// saturating; for c < 0 the other way round, where q <= t keeps r on its side of 128.
struct ContrastParams {
    bool Negative;
    std::uint16_t Factor;  // 2a
};

ContrastParams MakeContrast(long long c) {
    // Beyond these caps the result is the same. At a = 32767 even a distance of 1 gives q = 255,
    // which saturates on either side. At a = 128 with negative c, q equals t and the byte lands
    // exactly on 128, where ContrastByte also stops it.
    const long long a = c < 0 ? (-c < 128 ? -c : 128) : (c < 32767 ? c : 32767);
    // The largest factor is 2 * 32767 = 65534, which still fits 16 unsigned bits.
    return {c < 0, static_cast<std::uint16_t>(2 * a)};
}

#if TARN_X86

// The non-zero taps of a kernel: the row each reads and its byte offset from (column - 3).
struct Taps {
    int Count = 0;
    int Row[9];
    int Offset[9];
    std::int16_t Weight[9];
};

Taps CollectTaps(const Plan& plan) {
    Taps taps;
    // Zero weights add nothing to a sum, so leaving them out saves a load and two multiplications
    // a round. Only the first Count entries are filled. Index 5 gives row 1 and offset 6, which,
    // counted from column - 3, is the same channel of the pixel to the right.
    for (int i = 0; i < 9; ++i) {
        if (plan.Weights[i] == 0) continue;
        taps.Row[taps.Count] = i / 3;
        taps.Offset[taps.Count] = 3 * (i % 3);
        taps.Weight[taps.Count] = plan.Weights[i];
        ++taps.Count;
    }
    return taps;
}

// ---- The vector bodies, one for both x86 levels ---------------------------------------------------
// FilterRowVector and ContrastVector are written once over the lane operations of a level (Sse41Lanes,
// Avx2Lanes: vectors of Bytes bytes, unpack and pack within 128-bit lanes, so byte order is kept).
// They are compiled without a target and take the vectors by reference; each level's kernel, with
// its target and flatten, inlines the body and its operations into one function of that level.

struct Sse41Lanes {
    using Vec = __m128i;
    static constexpr std::size_t Bytes = 16;
    __attribute__((target("sse4.1"))) static void Zero(Vec& r) { r = _mm_setzero_si128(); }
    __attribute__((target("sse4.1"))) static void Set8(Vec& r, int x) { r = _mm_set1_epi8(static_cast<char>(x)); }
    __attribute__((target("sse4.1"))) static void Set16(Vec& r, int x) { r = _mm_set1_epi16(static_cast<short>(x)); }
    __attribute__((target("sse4.1"))) static void Load(Vec& r, const unsigned char* p) {
        r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    __attribute__((target("sse4.1"))) static void Store(unsigned char* p, const Vec& v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    // acc += widened bytes (the low or high half of v, per 128-bit lane) * w.
    __attribute__((target("sse4.1"))) static void MulAddLo(Vec& acc, const Vec& v, const Vec& w, const Vec& zero) {
        // The byte is zero-extended, and the low 16 bits hold the exact signed product because
        // MakePlan admits no weight beyond 128 in magnitude.
        acc = _mm_add_epi16(acc, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), w));
    }
    __attribute__((target("sse4.1"))) static void MulAddHi(Vec& acc, const Vec& v, const Vec& w, const Vec& zero) {
        acc = _mm_add_epi16(acc, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), w));
    }
    // acc = mulhi(clamp(acc, 0, limit), multiplier).
    __attribute__((target("sse4.1"))) static void Divide(Vec& acc, const Vec& zero, const Vec& limit,
                                                         const Vec& multiplier) {
        // The multiplication is unsigned, so negative sums must be raised to 0 first; otherwise -1
        // would be read as 65535. The comparisons before it are signed for the same reason.
        acc = _mm_mulhi_epu16(_mm_min_epi16(_mm_max_epi16(acc, zero), limit), multiplier);
    }
    __attribute__((target("sse4.1"))) static void Pack(Vec& r, const Vec& lo, const Vec& hi) {
        // Saturates signed lanes to 0..255. This is the final clamp for undivided sums: -20
        // becomes 0 and 300 becomes 255.
        r = _mm_packus_epi16(lo, hi);
    }
    // The contrast step of ContrastVector.
    __attribute__((target("sse4.1"))) static void Contrast(Vec& r, const Vec& v, const Vec& middle, const Vec& factor,
                                                           const Vec& flip, const Vec& zero) {
        const __m128i d = _mm_xor_si128(v, middle);  // v - 128 as a signed byte
        // The absolute value of -128 wraps to the byte 0x80, which read unsigned is 128, so v = 0
        // keeps its full distance from the middle.
        const __m128i t = _mm_abs_epi8(d);           // 0..128, read unsigned
        // Unpacking with zero as the low byte forms t << 8. For v = 200 and c = 64, t is 72 and
        // the factor 128, so q = (18432 * 128) >> 16 = 36, as in ContrastByte. The largest q,
        // 32767, is still positive for the pack, which reads signed lanes and cuts it to 255.
        const __m128i q = _mm_packus_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, t), factor),
                                           _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, t), factor));
        // The mask selects addition where v is above 128, and flip reverses the choice for
        // negative c. At v = 128 either choice is right, since q is 0.
        const __m128i up = _mm_xor_si128(_mm_cmpgt_epi8(d, zero), flip);
        r = _mm_blendv_epi8(_mm_subs_epu8(v, q), _mm_adds_epu8(v, q), up);
    }
};

// Same operations as Sse41Lanes on two 128-bit lanes. The low unpack takes bytes 0 to 7 and 16 to
// 23, the high one the rest, and the pack works within the same lanes, so the bytes return to
// their places without a permute. A permute added to one step alone would break that order.
struct Avx2Lanes {
    using Vec = __m256i;
    static constexpr std::size_t Bytes = 32;
    __attribute__((target("avx2"))) static void Zero(Vec& r) { r = _mm256_setzero_si256(); }
    __attribute__((target("avx2"))) static void Set8(Vec& r, int x) { r = _mm256_set1_epi8(static_cast<char>(x)); }
    __attribute__((target("avx2"))) static void Set16(Vec& r, int x) { r = _mm256_set1_epi16(static_cast<short>(x)); }
    __attribute__((target("avx2"))) static void Load(Vec& r, const unsigned char* p) {
        r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    __attribute__((target("avx2"))) static void Store(unsigned char* p, const Vec& v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    __attribute__((target("avx2"))) static void MulAddLo(Vec& acc, const Vec& v, const Vec& w, const Vec& zero) {
        acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), w));
    }
    __attribute__((target("avx2"))) static void MulAddHi(Vec& acc, const Vec& v, const Vec& w, const Vec& zero) {
        acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), w));
    }
    __attribute__((target("avx2"))) static void Divide(Vec& acc, const Vec& zero, const Vec& limit,
                                                       const Vec& multiplier) {
        acc = _mm256_mulhi_epu16(_mm256_min_epi16(_mm256_max_epi16(acc, zero), limit), multiplier);
    }
    __attribute__((target("avx2"))) static void Pack(Vec& r, const Vec& lo, const Vec& hi) {
        r = _mm256_packus_epi16(lo, hi);
    }
    __attribute__((target("avx2"))) static void Contrast(Vec& r, const Vec& v, const Vec& middle, const Vec& factor,
                                                         const Vec& flip, const Vec& zero) {
        // These steps must stay equal to those of Sse41Lanes::Contrast, since the scalar tail
        // continues the row after either of them.
        const __m256i d = _mm256_xor_si256(v, middle);
        const __m256i t = _mm256_abs_epi8(d);
        const __m256i q = _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, t), factor),
                                              _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, t), factor));
        const __m256i up = _mm256_xor_si256(_mm256_cmpgt_epi8(d, zero), flip);
        r = _mm256_blendv_epi8(_mm256_subs_epu8(v, q), _mm256_adds_epu8(v, q), up);
    }
};

template <typename L>
void FilterRowVector(const unsigned char* const* rows, unsigned char* out, std::size_t rowBytes, const int* kernel,
                     const Plan& plan) {
    using Vec = typename L::Vec;
    const Taps taps = CollectTaps(plan);
    Vec weight[9];
    const unsigned char* base[9];
    for (int k = 0; k < taps.Count; ++k) {
        L::Set16(weight[k], taps.Weight[k]);
        // With the tap's offset of 0, 3 or 6 already in the pointer, one load at j - 3 reaches the
        // left, own or right pixel for a whole vector of output bytes.
        base[k] = rows[taps.Row[k]] + taps.Offset[k];
    }
    Vec zero, limit, multiplier;
    L::Zero(zero);
    L::Set16(limit, plan.Limit);
    L::Set16(multiplier, plan.Multiplier);
    const std::size_t end = rowBytes - 3;
    std::size_t j = 3;
    // The condition also bounds the reads. The furthest tap reads up to byte j + Bytes + 2, and j
    // + Bytes <= rowBytes - 3 keeps that at rowBytes - 1 or below. With rowBytes 40, end is 37:
    // the 16-byte loop runs at j = 3 and 19, the 32-byte loop at 3, and both leave bytes 35 and
    // 36.
    for (; j + L::Bytes <= end; j += L::Bytes) {
        // A product needs 16 bits, so one vector of bytes is summed in two accumulators, one for
        // each half.
        Vec lo = zero;
        Vec hi = zero;
        for (int k = 0; k < taps.Count; ++k) {
            Vec v;
            L::Load(v, base[k] + (j - 3));
            L::MulAddLo(lo, v, weight[k], zero);
            L::MulAddHi(hi, v, weight[k], zero);
        }
        if (plan.Divide) [[likely]] {
            L::Divide(lo, zero, limit, multiplier);
            L::Divide(hi, zero, limit, multiplier);
        }
        Vec r;
        L::Pack(r, lo, hi);
        // out must not overlap the source rows: the next round reads from three bytes before its
        // j, which this store has just written.
        L::Store(out + j, r);
    }
    // The rest uses the caller's kernel and Divisor with their original signs, while the loop used
    // the sign-adjusted weights; both stand for the same quotient.
    FilterBytesExact(rows, out, j, end, kernel, plan.Divisor);
}

template <typename L>
void ContrastVector(const unsigned char* src, unsigned char* dst, std::size_t bytes, long long c) {
    using Vec = typename L::Vec;
    const ContrastParams p = MakeContrast(c);
    Vec zero, middle, factor, flip;
    L::Zero(zero);
    // -128 is the byte 0x80, whose exclusive or with v gives v - 128 as a signed byte. A flip of
    // -1 has all bits set and so inverts the selection mask.
    L::Set8(middle, -128);
    L::Set16(factor, p.Factor);
    L::Set8(flip, p.Negative ? -1 : 0);
    std::size_t i = 0;
    for (; i + L::Bytes <= bytes; i += L::Bytes) {
        Vec v, r;
        L::Load(v, src + i);
        L::Contrast(r, v, middle, factor, flip, zero);
        L::Store(dst + i, r);
    }
    // Fewer than L::Bytes bytes are left, so MapBytes takes its direct path and builds no table.
    ContrastScalar(src + i, dst + i, bytes - i, c);
}

// ---- SSE4.1 level (the filter and the offset use SSE2 instructions only) ------------------------

__attribute__((target("sse4.1"), flatten)) void FilterRowSse41(const unsigned char* const* rows, unsigned char* out,
                                                               std::size_t rowBytes, const int* kernel,
                                                               const Plan& plan) {
    FilterRowVector<Sse41Lanes>(rows, out, rowBytes, kernel, plan);
}

// Saturating byte additions (Add true) or subtractions of `amount`, 32 bytes a round.
template <bool Add>
void AddOffsetSse41Loop(const unsigned char* src, unsigned char* dst, std::size_t& i, std::size_t bytes,
                        __m128i amount) {
    // i is a reference so that the caller can go on from where the loop stops. Both halves are
    // loaded before either is stored.
    for (; i + 32 <= bytes; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         Add ? _mm_adds_epu8(a, amount) : _mm_subs_epu8(a, amount));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16),
                         Add ? _mm_adds_epu8(b, amount) : _mm_subs_epu8(b, amount));
    }
}

void AddOffsetSse41(const unsigned char* src, unsigned char* dst, std::size_t bytes, int offset) {
    // The amount is a byte read as unsigned, so 200 works although it is negative as a char.
    // offset must stay within -255..255 for the vector and scalar parts to agree.
    const __m128i amount = _mm_set1_epi8(static_cast<char>(offset < 0 ? -offset : offset));
    std::size_t i = 0;
    if (offset < 0)
        AddOffsetSse41Loop<false>(src, dst, i, bytes, amount);
    else
        AddOffsetSse41Loop<true>(src, dst, i, bytes, amount);
    // Finishes the last 0 to 31 bytes with the same clamping that the saturating instructions
    // give.
    AddOffsetScalar(src + i, dst + i, bytes - i, offset);
}

__attribute__((target("sse4.1"), flatten)) void ContrastSse41(const unsigned char* src, unsigned char* dst,
                                                              std::size_t bytes, long long c) {
    ContrastVector<Sse41Lanes>(src, dst, bytes, c);
}

// ---- AVX2 level ---------------------------------------------------------------------------------

__attribute__((target("avx2"), flatten)) void FilterRowAvx2(const unsigned char* const* rows, unsigned char* out,
                                                            std::size_t rowBytes, const int* kernel, const Plan& plan) {
    FilterRowVector<Avx2Lanes>(rows, out, rowBytes, kernel, plan);
}

__attribute__((target("avx2"))) void AddOffsetAvx2(const unsigned char* src, unsigned char* dst, std::size_t bytes,
                                                   int offset) {
    const __m256i amount = _mm256_set1_epi8(static_cast<char>(offset < 0 ? -offset : offset));
    std::size_t i = 0;
    // The sign is tested once outside the loops, as the unsigned saturating operations take a
    // magnitude and need a separate instruction for each direction.
    if (offset < 0) {
        for (; i + 32 <= bytes; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_subs_epu8(v, amount));
        }
    } else {
        for (; i + 32 <= bytes; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_adds_epu8(v, amount));
        }
    }
    AddOffsetScalar(src + i, dst + i, bytes - i, offset);
}

__attribute__((target("avx2"), flatten)) void ContrastAvx2(const unsigned char* src, unsigned char* dst,
                                                           std::size_t bytes, long long c) {
    ContrastVector<Avx2Lanes>(src, dst, bytes, c);
}

#endif  // TARN_X86

#if TARN_ARM

// ---- NEON (the 16-bit forms of the x86 levels in 128-bit NEON vectors) ---------------------------

inline uint8x8_t FinishNeon(int16x8_t acc, const Plan& plan)
{
    // Without a division the signed sum is narrowed with saturation, which turns negative sums
    // into 0 and sums above 255 into 255.
    if (!plan.Divide)
        return vqmovun_s16(acc);
    // Raised to 0 before the unsigned view is taken, since a negative lane would otherwise become
    // a large number.
    acc = vminq_s16(vmaxq_s16(acc, vdupq_n_s16(0)), vdupq_n_s16(plan.Limit));
    const uint16x8_t a = vreinterpretq_u16_s16(acc);
    const uint16x8_t m = vdupq_n_u16(plan.Multiplier);
    // The high halves of the 32-bit products.
    const uint16x8_t q = vuzp2q_u16(vreinterpretq_u16_u32(vmull_u16(vget_low_u16(a), vget_low_u16(m))),
                                    vreinterpretq_u16_u32(vmull_high_u16(a, m)));
    // A clamped sum is at most 32767, so the high half of its product with a 16-bit multiplier is
    // below 32768 and reads the same when signed.
    return vqmovun_s16(vreinterpretq_s16_u16(q));
}

void FilterRowNeon(const unsigned char* const* rows, unsigned char* out, std::size_t rowBytes, const int* kernel,
               const Plan& plan)
{
    int16x8_t weight[9];
    const unsigned char* base[9];
    int count = 0;
    for (int i = 0; i < 9; ++i) {
        // Does in place what CollectTaps does for x86: zero weights are dropped, and the row and
        // pixel offset go into the pointer.
        if (plan.Weights[i] == 0)
            continue;
        weight[count] = vdupq_n_s16(plan.Weights[i]);
        base[count] = rows[i / 3] + 3 * (i % 3);
        ++count;
    }
    const std::size_t end = rowBytes - 3;
    std::size_t j = 3;
    // The furthest load ends at byte j + 18, which this condition keeps within the row, as end is
    // rowBytes - 3.
    for (; j + 16 <= end; j += 16) {
        int16x8_t lo = vdupq_n_s16(0), hi = vdupq_n_s16(0);
        for (int k = 0; k < count; ++k) {
            const uint8x16_t v = vld1q_u8(base[k] + (j - 3));
            lo = vmlaq_s16(lo, vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(v))), weight[k]);
            hi = vmlaq_s16(hi, vreinterpretq_s16_u16(vmovl_high_u8(v)), weight[k]);
        }
        vst1q_u8(out + j, vcombine_u8(FinishNeon(lo, plan), FinishNeon(hi, plan)));
    }
    FilterBytesExact(rows, out, j, end, kernel, plan.Divisor);
}

void AddOffsetNeon(const unsigned char* src, unsigned char* dst, std::size_t bytes, int offset)
{
    // Holds the magnitude of offset as an unsigned byte, so offset must lie within -255..255 here
    // too.
    const uint8x16_t amount = vdupq_n_u8(static_cast<std::uint8_t>(offset < 0 ? -offset : offset));
    std::size_t i = 0;
    if (offset < 0)
        for (; i + 16 <= bytes; i += 16)
            vst1q_u8(dst + i, vqsubq_u8(vld1q_u8(src + i), amount));
    else
        for (; i + 16 <= bytes; i += 16)
            vst1q_u8(dst + i, vqaddq_u8(vld1q_u8(src + i), amount));
    AddOffsetScalar(src + i, dst + i, bytes - i, offset);
}

// Contrast as above, with q = (t * 2a) >> 8 from a widening product.
void ContrastNeon(const unsigned char* src, unsigned char* dst, std::size_t bytes, long long c)
{
    const ContrastParams p = MakeContrast(c);
    const uint16x8_t factor = vdupq_n_u16(p.Factor);
    const uint8x16_t flip = vdupq_n_u8(p.Negative ? 0xFF : 0);
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const uint8x16_t v = vld1q_u8(src + i);
        const int8x16_t d = vreinterpretq_s8_u8(veorq_u8(v, vdupq_n_u8(0x80)));
        // The plain absolute value is needed: it wraps -128 to 0x80, read as 128, where the
        // saturating form would give 127 and shift the result for v = 0.
        const uint8x16_t t = vreinterpretq_u8_s8(vabsq_s8(d));  // 0..128
        const uint16x8_t tl = vmovl_u8(vget_low_u8(t)), th = vmovl_high_u8(t);
        // t is not shifted up first as on x86, so the product is shifted down by 8 and not 16. Its
        // largest value, 128 * 65534 >> 8 = 32767, fits the 16-bit lane it is narrowed to.
        const uint16x8_t ql = vcombine_u16(vshrn_n_u32(vmull_u16(vget_low_u16(tl), vget_low_u16(factor)), 8),
                                           vshrn_n_u32(vmull_high_u16(tl, factor), 8));
        const uint16x8_t qh = vcombine_u16(vshrn_n_u32(vmull_u16(vget_low_u16(th), vget_low_u16(factor)), 8),
                                           vshrn_n_u32(vmull_high_u16(th, factor), 8));
        // Cuts q to 255, which is enough to drive a byte to either end of its range.
        const uint8x16_t q = vcombine_u8(vqmovn_u16(ql), vqmovn_u16(qh));
        const uint8x16_t up = veorq_u8(vcgtzq_s8(d), flip);
        vst1q_u8(dst + i, vbslq_u8(up, vqaddq_u8(v, q), vqsubq_u8(v, q)));
    }
    ContrastScalar(src + i, dst + i, bytes - i, c);
}

#endif  // TARN_ARM

}  // namespace

// ---- The tables ---------------------------------------------------------------------------------

extern const Kernels ScalarKernels;
// Besides being rank 0, this table serves plans without Vector at whichever level is asked for.
constexpr Kernels ScalarKernels{
    .Level = Cpu::Scalar,
    .FilterRow = FilterRowScalar,
    .AddOffset = AddOffsetScalar,
    .Contrast = ContrastScalar,
};

#if TARN_X86
// A constexpr object at namespace scope has internal linkage by default; declaring it extern first
// makes the table visible to other source files.
extern const Kernels Sse41Kernels;
constexpr Kernels Sse41Kernels{
    .Level = Cpu::Sse41,
    .FilterRow = FilterRowSse41,
    .AddOffset = AddOffsetSse41,
    .Contrast = ContrastSse41,
};

extern const Kernels Avx2Kernels;
constexpr Kernels Avx2Kernels{
    .Level = Cpu::Avx2,
    .FilterRow = FilterRowAvx2,
    .AddOffset = AddOffsetAvx2,
    .Contrast = ContrastAvx2,
};
#elif TARN_ARM
extern const Kernels NeonKernels;
constexpr Kernels NeonKernels{
    .Level = Cpu::Neon,
    .FilterRow = FilterRowNeon,
    .AddOffset = AddOffsetNeon,
    .Contrast = ContrastNeon,
};
#endif

const Kernels& For(Cpu::Level level) {
#if TARN_X86
    // The order must follow the ranks of Cpu::Level, because Pick uses the level as the index.
    static constexpr const Kernels* tables[Cpu::LevelCount] = {&ScalarKernels, &Sse41Kernels, &Avx2Kernels};
#elif TARN_ARM
    // There is no rank 2 on AArch64, but the array needs LevelCount entries. Pick lowers the index
    // to the supported rank, so a request for Avx2 gives the NEON table.
    static constexpr const Kernels* tables[Cpu::LevelCount] = {&ScalarKernels, &NeonKernels, &NeonKernels};
#else
    static constexpr const Kernels* tables[Cpu::LevelCount] = {&ScalarKernels, &ScalarKernels, &ScalarKernels};
#endif
    return Cpu::Pick(tables, level);
}

// Filters one row from itself and its two neighbours. plan must come from MakePlan for this same
// kernel: the vector loops use the plan's weights while the tail uses kernel, and a mismatch would
// show as a seam near the end of the row. A plan without Vector runs the scalar loop regardless of
// level.
void FilterRow(const unsigned char* above, const unsigned char* own, const unsigned char* below, unsigned char* out,
               std::size_t rowBytes, const int* kernel, const Plan& plan, Cpu::Level level) {
    const unsigned char* const rows[3] = {above, own, below};
    (plan.Vector ? For(level) : ScalarKernels).FilterRow(rows, out, rowBytes, kernel, plan);
}

}  // namespace Tarn::FilterRows
