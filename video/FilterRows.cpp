// Row kernels of the filters and picture adjustments. The scalar loops are the reference; on x86 the
// same arithmetic runs in SSE2 vectors from the SSE4.1 level on, and in AVX2 vectors at the AVX2 level.
#include "video/FilterRows.h"

#include <cstdlib>

#if defined(__x86_64__)
#  include <immintrin.h>
#  define TARN_FILTER_X86 1
#endif

namespace Tarn::FilterRows {

Plan MakePlan(const int* kernel) {
    Plan plan;
    long long sum = 0;
    long long magnitudes = 0;
    for (int i = 0; i < 9; ++i) {
        sum += kernel[i];
        magnitudes += std::llabs(static_cast<long long>(kernel[i]));
    }
    plan.Divisor = sum;
    if (magnitudes > 128) return plan;
    const int sign = sum < 0 ? -1 : 1;
    for (int i = 0; i < 9; ++i) plan.Weights[i] = static_cast<std::int16_t>(sign * kernel[i]);
    plan.Magnitude = static_cast<int>(sign * sum);
    plan.Divide = plan.Magnitude >= 2;
    if (plan.Divide && !MakeDivision(plan.Magnitude, plan.Multiplier, plan.Limit)) return plan;
    plan.Vector = true;
    return plan;
}

namespace {

void FilterBytesExact(const unsigned char* const* rows, unsigned char* out, std::size_t from, std::size_t to,
                      const int* kernel, long long divisor) {
    for (std::size_t j = from; j < to; ++j) out[j] = FilterByteExact(kernel, divisor, rows, j);
}

unsigned char ContrastByte(int v, long long c) {
    long long r;
    if (v > 128) {
        r = v + (v - 128) * c / 128;
        if (c < 0 && r < 128) r = 128;
    } else {
        r = v - (128 - v) * c / 128;
        if (c < 0 && r > 128) r = 128;
    }
    return static_cast<unsigned char>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

void ContrastScalar(const unsigned char* src, unsigned char* dst, std::size_t bytes, long long c) {
    for (std::size_t i = 0; i < bytes; ++i) dst[i] = ContrastByte(src[i], c);
}

void AddOffsetScalar(const unsigned char* src, unsigned char* dst, std::size_t bytes, int offset) {
    for (std::size_t i = 0; i < bytes; ++i) {
        const int v = src[i] + offset;
        dst[i] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

#if TARN_FILTER_X86

// The non-zero taps of a kernel: the row each reads and its byte offset from (column - 3).
struct Taps {
    int Count = 0;
    int Row[9];
    int Offset[9];
    std::int16_t Weight[9];
};

Taps CollectTaps(const Plan& plan) {
    Taps taps;
    for (int i = 0; i < 9; ++i) {
        if (plan.Weights[i] == 0) continue;
        taps.Row[taps.Count] = i / 3;
        taps.Offset[taps.Count] = 3 * (i % 3);
        taps.Weight[taps.Count] = plan.Weights[i];
        ++taps.Count;
    }
    return taps;
}

// Contrast as vector arithmetic: with t = |v - 128| and a = |c| (capped where the result no longer
// changes: 32767 for c >= 0, 128 for c < 0), q = floor(t * a / 128) = mulhi(t << 8, 2a).
// c >= 0: r = v + q above 128, v - q otherwise. c < 0: r = max(v - q, 128) above 128, min(v + q, 128)
// otherwise.
struct ContrastParams {
    bool Negative;
    std::uint16_t Factor;  // 2a
};

ContrastParams MakeContrast(long long c) {
    const long long a = c < 0 ? (-c < 128 ? -c : 128) : (c < 32767 ? c : 32767);
    return {c < 0, static_cast<std::uint16_t>(2 * a)};
}

// ---- SSE2 ---------------------------------------------------------------------------------------

inline __m128i FinishSse2(__m128i acc, const Plan& plan) {
    if (!plan.Divide) return acc;
    acc = _mm_max_epi16(acc, _mm_setzero_si128());
    acc = _mm_min_epi16(acc, _mm_set1_epi16(plan.Limit));
    return _mm_mulhi_epu16(acc, _mm_set1_epi16(static_cast<short>(plan.Multiplier)));
}

void FilterRowSse2(const unsigned char* const* rows, unsigned char* out, std::size_t rowBytes, const int* kernel,
                   const Plan& plan) {
    const Taps taps = CollectTaps(plan);
    __m128i weight[9];
    const unsigned char* base[9];
    for (int k = 0; k < taps.Count; ++k) {
        weight[k] = _mm_set1_epi16(taps.Weight[k]);
        base[k] = rows[taps.Row[k]] + taps.Offset[k];
    }
    const __m128i zero = _mm_setzero_si128();
    const std::size_t end = rowBytes - 3;
    std::size_t j = 3;
    for (; j + 16 <= end; j += 16) {
        __m128i lo = zero;
        __m128i hi = zero;
        for (int k = 0; k < taps.Count; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base[k] + (j - 3)));
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), weight[k]));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), weight[k]));
        }
        const __m128i r = _mm_packus_epi16(FinishSse2(lo, plan), FinishSse2(hi, plan));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), r);
    }
    FilterBytesExact(rows, out, j, end, kernel, plan.Divisor);
}

void AddOffsetSse2(const unsigned char* src, unsigned char* dst, std::size_t bytes, int offset) {
    const __m128i amount = _mm_set1_epi8(static_cast<char>(offset < 0 ? -offset : offset));
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i r = offset < 0 ? _mm_subs_epu8(v, amount) : _mm_adds_epu8(v, amount);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
    }
    AddOffsetScalar(src + i, dst + i, bytes - i, offset);
}

inline __m128i ContrastLanesSse2(__m128i v, const ContrastParams& p) {
    const __m128i mid = _mm_set1_epi16(128);
    const __m128i d = _mm_sub_epi16(v, mid);
    const __m128i t = _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
    const __m128i q = _mm_mulhi_epu16(_mm_slli_epi16(t, 8), _mm_set1_epi16(static_cast<short>(p.Factor)));
    const __m128i above = _mm_cmpgt_epi16(v, mid);
    if (!p.Negative) {
        // +q above the middle, -q elsewhere.
        const __m128i below = _mm_xor_si128(above, _mm_set1_epi16(-1));
        const __m128i signedQ = _mm_sub_epi16(_mm_xor_si128(q, below), below);
        return _mm_adds_epi16(v, signedQ);
    }
    const __m128i signedQ = _mm_sub_epi16(_mm_xor_si128(q, above), above);  // -q above, +q elsewhere
    const __m128i r = _mm_add_epi16(v, signedQ);
    return _mm_or_si128(_mm_and_si128(above, _mm_max_epi16(r, mid)), _mm_andnot_si128(above, _mm_min_epi16(r, mid)));
}

void ContrastSse2(const unsigned char* src, unsigned char* dst, std::size_t bytes, long long c) {
    const ContrastParams p = MakeContrast(c);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = ContrastLanesSse2(_mm_unpacklo_epi8(v, zero), p);
        const __m128i hi = ContrastLanesSse2(_mm_unpackhi_epi8(v, zero), p);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    ContrastScalar(src + i, dst + i, bytes - i, c);
}

// ---- AVX2 (unpack and pack work within 128-bit lanes, so byte order is kept) ------------------

__attribute__((target("avx2"))) inline __m256i FinishAvx2(__m256i acc, const Plan& plan) {
    if (!plan.Divide) return acc;
    acc = _mm256_max_epi16(acc, _mm256_setzero_si256());
    acc = _mm256_min_epi16(acc, _mm256_set1_epi16(plan.Limit));
    return _mm256_mulhi_epu16(acc, _mm256_set1_epi16(static_cast<short>(plan.Multiplier)));
}

__attribute__((target("avx2"))) void FilterRowAvx2(const unsigned char* const* rows, unsigned char* out,
                                                   std::size_t rowBytes, const int* kernel, const Plan& plan) {
    const Taps taps = CollectTaps(plan);
    __m256i weight[9];
    const unsigned char* base[9];
    for (int k = 0; k < taps.Count; ++k) {
        weight[k] = _mm256_set1_epi16(taps.Weight[k]);
        base[k] = rows[taps.Row[k]] + taps.Offset[k];
    }
    const __m256i zero = _mm256_setzero_si256();
    const std::size_t end = rowBytes - 3;
    std::size_t j = 3;
    for (; j + 32 <= end; j += 32) {
        __m256i lo = zero;
        __m256i hi = zero;
        for (int k = 0; k < taps.Count; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base[k] + (j - 3)));
            lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), weight[k]));
            hi = _mm256_add_epi16(hi, _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), weight[k]));
        }
        const __m256i r = _mm256_packus_epi16(FinishAvx2(lo, plan), FinishAvx2(hi, plan));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), r);
    }
    FilterBytesExact(rows, out, j, end, kernel, plan.Divisor);
}

__attribute__((target("avx2"))) void AddOffsetAvx2(const unsigned char* src, unsigned char* dst, std::size_t bytes,
                                                   int offset) {
    const __m256i amount = _mm256_set1_epi8(static_cast<char>(offset < 0 ? -offset : offset));
    std::size_t i = 0;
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

__attribute__((target("avx2"))) inline __m256i ContrastLanesAvx2(__m256i v, const ContrastParams& p) {
    const __m256i mid = _mm256_set1_epi16(128);
    const __m256i t = _mm256_abs_epi16(_mm256_sub_epi16(v, mid));
    const __m256i q = _mm256_mulhi_epu16(_mm256_slli_epi16(t, 8), _mm256_set1_epi16(static_cast<short>(p.Factor)));
    const __m256i above = _mm256_cmpgt_epi16(v, mid);
    if (!p.Negative) {
        const __m256i below = _mm256_xor_si256(above, _mm256_set1_epi16(-1));
        const __m256i signedQ = _mm256_sub_epi16(_mm256_xor_si256(q, below), below);
        return _mm256_adds_epi16(v, signedQ);
    }
    const __m256i signedQ = _mm256_sub_epi16(_mm256_xor_si256(q, above), above);
    const __m256i r = _mm256_add_epi16(v, signedQ);
    return _mm256_blendv_epi8(_mm256_min_epi16(r, mid), _mm256_max_epi16(r, mid), above);
}

__attribute__((target("avx2"))) void ContrastAvx2(const unsigned char* src, unsigned char* dst, std::size_t bytes,
                                                  long long c) {
    const ContrastParams p = MakeContrast(c);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i lo = ContrastLanesAvx2(_mm256_unpacklo_epi8(v, zero), p);
        const __m256i hi = ContrastLanesAvx2(_mm256_unpackhi_epi8(v, zero), p);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    ContrastScalar(src + i, dst + i, bytes - i, c);
}

#endif  // TARN_FILTER_X86

}  // namespace

void FilterRow(const unsigned char* above, const unsigned char* own, const unsigned char* below,
               unsigned char* out, std::size_t rowBytes, const int* kernel, const Plan& plan, Cpu::Level level) {
    const unsigned char* const rows[3] = {above, own, below};
#if TARN_FILTER_X86
    if (plan.Vector && level == Cpu::Avx2) return FilterRowAvx2(rows, out, rowBytes, kernel, plan);
    if (plan.Vector && level == Cpu::Sse41) return FilterRowSse2(rows, out, rowBytes, kernel, plan);
#endif
    (void)level;
    FilterBytesExact(rows, out, 3, rowBytes - 3, kernel, plan.Divisor);
}

void AddOffset(const unsigned char* src, unsigned char* dst, std::size_t bytes, int offset, Cpu::Level level) {
#if TARN_FILTER_X86
    if (level == Cpu::Avx2) return AddOffsetAvx2(src, dst, bytes, offset);
    if (level == Cpu::Sse41) return AddOffsetSse2(src, dst, bytes, offset);
#endif
    (void)level;
    AddOffsetScalar(src, dst, bytes, offset);
}

void Contrast(const unsigned char* src, unsigned char* dst, std::size_t bytes, long long c, Cpu::Level level) {
#if TARN_FILTER_X86
    if (level == Cpu::Avx2) return ContrastAvx2(src, dst, bytes, c);
    if (level == Cpu::Sse41) return ContrastSse2(src, dst, bytes, c);
#endif
    (void)level;
    ContrastScalar(src, dst, bytes, c);
}

}  // namespace Tarn::FilterRows
