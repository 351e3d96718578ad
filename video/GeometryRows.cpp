// Row kernels of the geometry routines. The scalar loops are the reference. On x86, from the SSE4.1
// level on, the pixel permutations work on 12-byte groups of four whole pixels, each loaded and stored
// as 16 bytes whose last (or first) four bytes are written back as they were read; the row copies use
// 16-byte (SSE4.1) or 32-byte (AVX2) loads and stores. On AArch64 the NEON level permutes 16 whole pixels
// at a time through the three-way interleaving loads and stores; its row copy is memcpy's.
#include "video/GeometryRows.h"

#include <algorithm>
#include <cstring>

#if TARN_X86
#include <immintrin.h>
#elif TARN_ARM
#include <arm_neon.h>
#endif

namespace Tarn::GeometryRows {
namespace {

void SwapRedBlueScalar(unsigned char* p, std::size_t pixels) {
    for (std::size_t k = 0; k < pixels; ++k, p += 3) std::swap(p[0], p[2]);
}

// Exchanges pixel l with pixel r for l < r moving inward, then stops where they meet.
void MirrorRange(unsigned char* row, std::size_t l, std::size_t r) {
    while (l < r) {
        unsigned char* a = row + 3 * l;
        unsigned char* b = row + 3 * r;
        std::swap(a[0], b[0]);
        std::swap(a[1], b[1]);
        std::swap(a[2], b[2]);
        ++l;
        --r;
    }
}

void MirrorPixelsScalar(unsigned char* row, std::size_t pixels) {
    if (pixels >= 2) MirrorRange(row, 0, pixels - 1);
}

void CopyScalar(unsigned char* dst0, unsigned char* dst1, const unsigned char* src, std::size_t bytes) {
    std::memcpy(dst0, src, bytes);
    if (dst1 != nullptr) std::memcpy(dst1, src, bytes);
}

#if TARN_X86

// The SSE4.1 level: the pixel permutations use SSSE3 instructions only, and serve the AVX2 level too
// (32-byte windows of whole pixels would need lane-crossing shuffles).

__attribute__((target("ssse3"))) inline __m128i Load16(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("ssse3"))) inline void Store16(unsigned char* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// In the two permutations below each 16-byte window is loaded before the store that precedes it in
// address is made: a load that partly overlaps an earlier, still pending store would stall.

__attribute__((target("ssse3"))) void SwapRedBlueSse41(unsigned char* p, std::size_t pixels) {
    // Bytes 0..11 are four pixels with B and R exchanged; bytes 12..15 are stored back as loaded and
    // then rewritten by the next group.
    const __m128i swap = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    const std::size_t bytes = 3 * pixels;
    std::size_t o = 0;
    if (bytes >= 16) {
        __m128i cur = Load16(p);
        for (; o + 28 <= bytes; o += 12) {
            const __m128i next = Load16(p + o + 12);
            Store16(p + o, _mm_shuffle_epi8(cur, swap));
            cur = next;
        }
        Store16(p + o, _mm_shuffle_epi8(cur, swap));
        o += 12;
    }
    SwapRedBlueScalar(p + o, (bytes - o) / 3);
}

__attribute__((target("ssse3"))) void MirrorPixelsSse41(unsigned char* row, std::size_t pixels) {
    // The left window holds pixels l..l+3 in bytes 0..11, the right window pixels r-4..r-1 in bytes
    // 4..15; the four other bytes of each window belong to inner pixels and are stored back unchanged.
    const __m128i toRight = _mm_setr_epi8(-128, -128, -128, -128, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2);
    const __m128i toLeft = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, -128, -128, -128, -128);
    const __m128i keepLeft = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1);
    const __m128i keepRight = _mm_setr_epi8(-1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    std::size_t l = 0;
    std::size_t r = pixels;  // one past the right group
    // The windows [3l, 3l + 16) and [3r - 16, 3r) do not overlap while r - l >= 11; the next pair is
    // loaded ahead when r - l >= 19, and then overlaps neither of the current pair's other side.
    if (r - l >= 11) {
        __m128i a = Load16(row + 3 * l);
        __m128i b = Load16(row + 3 * r - 16);
        for (;;) {
            const bool more = r - l >= 19;
            __m128i nextA = a;
            __m128i nextB = b;
            if (more) {
                nextA = Load16(row + 3 * l + 12);
                nextB = Load16(row + 3 * r - 28);
            }
            Store16(row + 3 * l, _mm_or_si128(_mm_shuffle_epi8(b, toLeft), _mm_and_si128(a, keepLeft)));
            Store16(row + 3 * r - 16, _mm_or_si128(_mm_shuffle_epi8(a, toRight), _mm_and_si128(b, keepRight)));
            l += 4;
            r -= 4;
            if (!more) break;
            a = nextA;
            b = nextB;
        }
    }
    if (r - l >= 2) MirrorRange(row, l, r - 1);
}

// The row copies, one body for both levels over blocks of a level's vector (Block16, Block32); the body
// is compiled without a target and each level's kernel, with its target and flatten, inlines it.
struct Block16 {
    using Vec = __m128i;
    static constexpr std::size_t Bytes = 16;
    __attribute__((target("sse4.1"))) static inline void Load(Vec& r, const unsigned char* p) {
        r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    __attribute__((target("sse4.1"))) static inline void Store(unsigned char* p, const Vec& v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
};

struct Block32 {
    using Vec = __m256i;
    static constexpr std::size_t Bytes = 32;
    __attribute__((target("avx2"))) static inline void Load(Vec& r, const unsigned char* p) {
        r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    __attribute__((target("avx2"))) static inline void Store(unsigned char* p, const Vec& v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
};

// Four blocks a round while they last, then single blocks, then the rest by memcpy.
template <typename B>
void CopyBlocks(unsigned char* dst0, unsigned char* dst1, const unsigned char* src, std::size_t bytes) {
    constexpr std::size_t n = B::Bytes;
    typename B::Vec a, b, c, d;
    std::size_t i = 0;
    for (; i + 4 * n <= bytes; i += 4 * n) {
        B::Load(a, src + i);
        B::Load(b, src + i + n);
        B::Load(c, src + i + 2 * n);
        B::Load(d, src + i + 3 * n);
        B::Store(dst0 + i, a);
        B::Store(dst0 + i + n, b);
        B::Store(dst0 + i + 2 * n, c);
        B::Store(dst0 + i + 3 * n, d);
        if (dst1 == nullptr) continue;
        B::Store(dst1 + i, a);
        B::Store(dst1 + i + n, b);
        B::Store(dst1 + i + 2 * n, c);
        B::Store(dst1 + i + 3 * n, d);
    }
    for (; i + n <= bytes; i += n) {
        B::Load(a, src + i);
        B::Store(dst0 + i, a);
        if (dst1 != nullptr) B::Store(dst1 + i, a);
    }
    std::memcpy(dst0 + i, src + i, bytes - i);
    if (dst1 != nullptr) std::memcpy(dst1 + i, src + i, bytes - i);
}

__attribute__((target("sse4.1"), flatten)) void CopySse41(unsigned char* dst0, unsigned char* dst1,
                                                          const unsigned char* src, std::size_t bytes) {
    CopyBlocks<Block16>(dst0, dst1, src, bytes);
}

__attribute__((target("avx2"), flatten)) void CopyAvx2(unsigned char* dst0, unsigned char* dst1,
                                                       const unsigned char* src, std::size_t bytes) {
    CopyBlocks<Block32>(dst0, dst1, src, bytes);
}

#endif  // TARN_X86

#if TARN_ARM

// B and R exchanged in 16 pixels a step: the three-way de-interleaving load, stored with the planes
// swapped.
void SwapRedBlueNeon(unsigned char* p, std::size_t pixels)
{
    std::size_t k = 0;
    for (; k + 16 <= pixels; k += 16, p += 48) {
        const uint8x16x3_t v = vld3q_u8(p);
        const uint8x16x3_t planes{{v.val[2], v.val[1], v.val[0]}};
        vst3q_u8(p, planes);
    }
    SwapRedBlueScalar(p, pixels - k);
}

inline uint8x16_t ReverseBytes(uint8x16_t v)
{
    const uint8x16_t r = vrev64q_u8(v);
    return vextq_u8(r, r, 8);
}

// Sixteen pixels from each end a step, both loaded before either is stored, while the two 48-byte
// windows are apart; the middle pixels one by one.
void MirrorPixelsNeon(unsigned char* row, std::size_t pixels)
{
    std::size_t l = 0, r = pixels;  // r: one past the right window
    for (; r - l >= 32; l += 16, r -= 16) {
        uint8x16x3_t a = vld3q_u8(row + 3 * l);
        uint8x16x3_t b = vld3q_u8(row + 3 * (r - 16));
        for (int c = 0; c < 3; ++c) {
            a.val[c] = ReverseBytes(a.val[c]);
            b.val[c] = ReverseBytes(b.val[c]);
        }
        vst3q_u8(row + 3 * l, b);
        vst3q_u8(row + 3 * (r - 16), a);
    }
    if (r - l >= 2) MirrorRange(row, l, r - 1);
}

#endif  // TARN_ARM

}  // namespace

// ---- The tables ---------------------------------------------------------------------------------

extern const Kernels ScalarKernels;
constexpr Kernels ScalarKernels{
    .Level = Cpu::Scalar,
    .SwapRedBlue = SwapRedBlueScalar,
    .MirrorPixels = MirrorPixelsScalar,
    .Copy = CopyScalar,
};

#if TARN_X86
extern const Kernels Sse41Kernels;
constexpr Kernels Sse41Kernels{
    .Level = Cpu::Sse41,
    .SwapRedBlue = SwapRedBlueSse41,
    .MirrorPixels = MirrorPixelsSse41,
    .Copy = CopySse41,
};

extern const Kernels Avx2Kernels;
constexpr Kernels Avx2Kernels{
    .Level = Cpu::Avx2,
    .SwapRedBlue = SwapRedBlueSse41,
    .MirrorPixels = MirrorPixelsSse41,
    .Copy = CopyAvx2,
};
#elif TARN_ARM
extern const Kernels NeonKernels;
constexpr Kernels NeonKernels{
    .Level = Cpu::Neon,
    .SwapRedBlue = SwapRedBlueNeon,
    .MirrorPixels = MirrorPixelsNeon,
    .Copy = CopyScalar,  // glibc's memcpy already moves 16-byte vectors on AArch64
};
#endif

const Kernels& For(Cpu::Level level) {
#if TARN_X86
    static constexpr const Kernels* tables[Cpu::LevelCount] = {&ScalarKernels, &Sse41Kernels, &Avx2Kernels};
#elif TARN_ARM
    static constexpr const Kernels* tables[Cpu::LevelCount] = {&ScalarKernels, &NeonKernels, &NeonKernels};
#else
    static constexpr const Kernels* tables[Cpu::LevelCount] = {&ScalarKernels, &ScalarKernels, &ScalarKernels};
#endif
    return Cpu::Pick(tables, level);
}

void SwapBytes(unsigned char* a, unsigned char* b, std::size_t bytes) {
    // 64 bytes at a time through registers; the compiler keeps the two blocks in vector registers.
    constexpr std::size_t Block = 64;
    for (; bytes >= Block; bytes -= Block, a += Block, b += Block) {
        unsigned char ta[Block];
        unsigned char tb[Block];
        std::memcpy(ta, a, Block);
        std::memcpy(tb, b, Block);
        std::memcpy(a, tb, Block);
        std::memcpy(b, ta, Block);
    }
    std::swap_ranges(a, a + bytes, b);
}

}  // namespace Tarn::GeometryRows
