// VideoProcessor::Convert with any pair of colour-space codes and small (also odd, zero, negative or
// extreme) sizes, on source and destination buffers of exactly the frame's size: every SIMD level
// gives the scalar level's bytes and result, and a call that fails (or has no pixels to convert)
// leaves the destination as it was.
// Coverage: video/Convert.cpp video/ConvertRgb.cpp video/ConvertYuv.cpp video/ColorRowsScalar.cpp
// Coverage: video/ColorRowsSse41.cpp video/ColorRowsAvx2.cpp
#include "FuzzTarget.h"

#include "video/CpuDispatch.h"
#include "video/FrameLayout.h"

#include <tarn/VideoProcessor.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

using namespace Tarn;

constexpr unsigned int kCodes[] = {ColorSpaceI420,  ColorSpaceYv12,     ColorSpaceYuyv,  ColorSpaceYuv16,
                                   ColorSpaceRgb16, ColorSpaceRgb16Alt, ColorSpaceRgb24, ColorSpaceRgb32};

// A code from one byte: one of the known codes, or (high bit set) the next four input bytes as they are.
unsigned int TakeCode(TarnFuzz::Bytes& in) {
    const unsigned char c = in.Take<unsigned char>();
    if (c & 0x80) return in.Take<unsigned int>();
    return kCodes[c % std::size(kCodes)];
}

// Bytes of a frame in that colour space, as the conversions place its planes; 0 for a frame without
// pixels. Planar 4:2:0: the larger of the two placements of the second plane that the routines use.
size_t FrameBytes(unsigned int code, int w, int h) {
    if (w <= 0 || h <= 0) return 0;
    if (FrameLayout::IsPlanar420(code)) {
        const FrameLayout::Planes420 a = FrameLayout::Packed420(w, h), b = FrameLayout::Packed420ByChromaRows(w, h);
        return static_cast<size_t>(std::max(a.SecondChroma, b.SecondChroma) + (h / 2) * a.ChromaStride);
    }
    size_t bytes = 0;
    return FrameLayout::FrameBytes(code, static_cast<size_t>(w), static_cast<size_t>(h), bytes) ? bytes : 0;
}

// A side of the frame: mostly small, sometimes the extremes of int.
int TakeSide(TarnFuzz::Bytes& in) {
    const unsigned char b = in.Take<unsigned char>();
    switch (b) {
    case 0xFF: return INT_MAX;
    case 0xFE: return INT_MIN;
    case 0xFD: return -1;
    case 0xFC: return 1 << 16;
    default: return static_cast<int>(b % 72) - 6;  // -6 .. 65
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TarnFuzz::Bytes in(data, size);
    const unsigned int from = TakeCode(in);
    const unsigned int to = TakeCode(in);
    const VideoRes res{TakeSide(in), TakeSide(in)};
    // Only frames that fit a small buffer: an extreme side goes with a side of no pixels.
    const size_t srcBytes = FrameBytes(from, res.Width, res.Height);
    const size_t dstBytes = FrameBytes(to, res.Width, res.Height);
    if (srcBytes > (1u << 16) || dstBytes > (1u << 16)) return 0;

    // Exact allocations (one byte for an empty frame, so that the pointers are not null); the source
    // bytes come from the rest of the input, repeated.
    const std::string pixels = in.Rest();
    auto src = std::make_unique<unsigned char[]>(std::max<size_t>(srcBytes, 1));
    for (size_t i = 0; i < srcBytes; ++i)
        src[i] = pixels.empty() ? static_cast<unsigned char>(i * 7) : static_cast<unsigned char>(pixels[i % pixels.size()]);
    const size_t dstSize = std::max<size_t>(dstBytes, 1);
    constexpr unsigned char kCanary = 0xA5;

    std::unique_ptr<unsigned char[]> first;
    int firstResult = -1;
    const Cpu::Level best = Cpu::Supported();
    for (int level = Cpu::Scalar; level <= best; ++level) {
        Cpu::SetCap(static_cast<Cpu::Level>(level));
        auto dst = std::make_unique<unsigned char[]>(dstSize);
        std::fill_n(dst.get(), dstSize, kCanary);
        const int result = VideoProcessor::Convert(src.get(), from, res, dst.get(), to);
        TARN_FUZZ_CHECK(result == 0 || result == 1);
        // A failed call, or one on a frame without pixels, writes nothing.
        if (result == 0 || dstBytes == 0) {
            TARN_FUZZ_CHECK(std::all_of(dst.get(), dst.get() + dstSize, [](unsigned char b) { return b == kCanary; }));
        }
        if (first == nullptr) {
            first = std::move(dst);
            firstResult = result;
        } else {
            TARN_FUZZ_CHECK(result == firstResult);
            TARN_FUZZ_CHECK(std::equal(first.get(), first.get() + dstSize, dst.get()));
        }
    }
    Cpu::SetCap(Cpu::Avx2);

    // No routine converts a colour space into itself.
    if (from == to) TARN_FUZZ_CHECK(firstResult == 0);
    // Null buffers are refused before anything else.
    TARN_FUZZ_CHECK(VideoProcessor::Convert(nullptr, from, res, first.get(), to) == 0);
    TARN_FUZZ_CHECK(VideoProcessor::Convert(src.get(), from, res, nullptr, to) == 0);
    return 0;
}

void TarnFuzz::MakeSeeds(std::vector<Seed>& seeds) {
    // Every pair of known codes at an even and an odd size, with a few pixel bytes.
    for (unsigned char a = 0; a < std::size(kCodes); ++a) {
        for (unsigned char b = 0; b < std::size(kCodes); ++b) {
            if (a == b) continue;
            for (const unsigned char side : {6 + 8, 6 + 5}) {
                std::string bytes = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(side),
                                     static_cast<char>(side - 2)};
                for (int i = 0; i < 48; ++i) bytes += static_cast<char>(i * 37 + a * 11);
                seeds.push_back({"pair-" + std::to_string(a) + "-" + std::to_string(b) + "-" +
                                     std::to_string(side - 6) + ".bin",
                                 bytes});
            }
        }
    }
}
