// Row kernels of the geometry routines. The scalar loops are the reference; on x86 the pixel
// permutations run 16 pixels (48 bytes) at a time with SSSE3 byte shuffles from the SSE4.1 level on.
#include "video/GeometryRows.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#  include <immintrin.h>
#  define TARN_GEOMETRY_X86 1
#endif

namespace Tarn::GeometryRows {
namespace {

void SwapRedBlueScalar(unsigned char* p, std::size_t pixels) {
    for (std::size_t k = 0; k < pixels; ++k, p += 3) std::swap(p[0], p[2]);
}

// Exchanges pixel l with pixel r for l < r moving inward, then stops where they meet.
void MirrorPixelsScalar(unsigned char* row, std::size_t l, std::size_t r) {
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

#if TARN_GEOMETRY_X86

// A permutation of 48 bytes held in three 16-byte vectors: output vector v takes from input vector s
// the bytes that Table[v][s] selects (0x80 selects nothing).
struct Permutation48 {
    alignas(16) unsigned char Table[3][3][16];
};

constexpr Permutation48 MakePermutation(int (*source)(int)) {
    Permutation48 p{};
    for (int v = 0; v < 3; ++v) {
        for (int s = 0; s < 3; ++s) {
            for (int i = 0; i < 16; ++i) {
                int from = source(16 * v + i) - 16 * s;
                p.Table[v][s][i] = (from >= 0 && from < 16) ? static_cast<unsigned char>(from) : 0x80;
            }
        }
    }
    return p;
}

// Byte i of the output comes from byte source(i) of the 16 input pixels.
constexpr int RedBlueSource(int i) { return i % 3 == 0 ? i + 2 : (i % 3 == 2 ? i - 2 : i); }
constexpr int MirrorSource(int i) { return 3 * (15 - i / 3) + i % 3; }

constexpr Permutation48 RedBluePermutation = MakePermutation(RedBlueSource);
constexpr Permutation48 MirrorPermutation = MakePermutation(MirrorSource);

struct Block48 {
    __m128i V[3];
};

struct Masks48 {
    __m128i M[3][3];
};

__attribute__((target("ssse3"))) inline Masks48 LoadMasks(const Permutation48& p) {
    Masks48 m;
    for (int v = 0; v < 3; ++v)
        for (int s = 0; s < 3; ++s) m.M[v][s] = _mm_load_si128(reinterpret_cast<const __m128i*>(p.Table[v][s]));
    return m;
}

__attribute__((target("ssse3"))) inline Block48 Load48(const unsigned char* p) {
    return {{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))}};
}

__attribute__((target("ssse3"))) inline void Store48(unsigned char* p, const Block48& b) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b.V[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), b.V[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), b.V[2]);
}

__attribute__((target("ssse3"))) inline Block48 Permute(const Block48& in, const Masks48& m) {
    Block48 out;
    for (int v = 0; v < 3; ++v) {
        out.V[v] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in.V[0], m.M[v][0]), _mm_shuffle_epi8(in.V[1], m.M[v][1])),
                                _mm_shuffle_epi8(in.V[2], m.M[v][2]));
    }
    return out;
}

__attribute__((target("ssse3"))) void SwapRedBlueSsse3(unsigned char* p, std::size_t pixels) {
    const Masks48 m = LoadMasks(RedBluePermutation);
    std::size_t k = 0;
    for (; k + 16 <= pixels; k += 16, p += 48) Store48(p, Permute(Load48(p), m));
    SwapRedBlueScalar(p, pixels - k);
}

__attribute__((target("ssse3"))) void MirrorPixelsSsse3(unsigned char* row, std::size_t pixels) {
    const Masks48 m = LoadMasks(MirrorPermutation);
    std::size_t l = 0;
    std::size_t r = pixels;  // one past the right block
    // Two blocks of 16 pixels that do not overlap: reverse each and exchange them.
    while (r - l >= 32) {
        unsigned char* left = row + 3 * l;
        unsigned char* right = row + 3 * (r - 16);
        const Block48 a = Permute(Load48(left), m);
        const Block48 b = Permute(Load48(right), m);
        Store48(left, b);
        Store48(right, a);
        l += 16;
        r -= 16;
    }
    if (r - l >= 2) MirrorPixelsScalar(row, l, r - 1);
}

#endif  // TARN_GEOMETRY_X86

}  // namespace

void SwapRedBlue(unsigned char* row, std::size_t pixels, Cpu::Level level) {
#if TARN_GEOMETRY_X86
    if (level >= Cpu::Sse41) return SwapRedBlueSsse3(row, pixels);
#endif
    (void)level;
    SwapRedBlueScalar(row, pixels);
}

void MirrorPixels(unsigned char* row, std::size_t pixels, Cpu::Level level) {
#if TARN_GEOMETRY_X86
    if (level >= Cpu::Sse41) return MirrorPixelsSsse3(row, pixels);
#endif
    (void)level;
    if (pixels >= 2) MirrorPixelsScalar(row, 0, pixels - 1);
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
