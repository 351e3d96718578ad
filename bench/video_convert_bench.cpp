// Each colour conversion at 1920x1080 beside libyuv's closest routine for the same pixel work, in one
// run. After the usual output a table gives the ratio of our time to libyuv's for every pair (with
// --benchmark_repetitions=N, of the fastest repetition of each).
// TARN_CPU=scalar|sse41|avx2 caps the SIMD level of our routines; at sse41 libyuv is capped at the same
// level (SSE2, SSSE3, SSE4.1; no AVX, AVX2 or AVX-512), so that both sides use the same instructions.
#include "video/CpuDispatch.h"
#include "video/tests/ConvertTestModel.h"

#include <tarn/VideoProcessor.h>

#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/cpu_id.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Tarn;

constexpr int W = 1920;
constexpr int H = 1080;

using ConvertModel::Vp;

// Random frames, the same for both sides (random content takes every branch of the exact forms).
struct Frames {
    std::vector<unsigned char> src, dst;
    Frames() : src(4 * W * H), dst(4 * W * H)
    {
        std::mt19937 rng(42);
        for (auto& b : src)
            b = static_cast<unsigned char>(rng());
    }
    const unsigned char* S() const { return src.data(); }
    unsigned char* D() { return dst.data(); }
    // Planes of a planar source and destination.
    const unsigned char* Sp(int plane) const { return src.data() + (plane == 0 ? 0 : W * H + (plane - 1) * W * H / 4); }
    unsigned char* Dp(int plane) { return dst.data() + (plane == 0 ? 0 : W * H + (plane - 1) * W * H / 4); }
};

Frames& F()
{
    static Frames frames;
    return frames;
}

template <typename Fn>
void Loop(benchmark::State& state, Fn fn)
{
    for (auto _ : state) {
        fn();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// Pairs registered as Ours/NAME and Libyuv/NAME.
#define PAIR(NAME, OURS, LIBYUV)                                            \
    void Ours_##NAME(benchmark::State& s) { Loop(s, [] { OURS; }); }        \
    void Libyuv_##NAME(benchmark::State& s) { Loop(s, [] { LIBYUV; }); }    \
    BENCHMARK(Ours_##NAME)->Name("Ours/" #NAME)->Unit(benchmark::kMicrosecond); \
    BENCHMARK(Libyuv_##NAME)->Name("Libyuv/" #NAME)->Unit(benchmark::kMicrosecond)

PAIR(Yv12ToRgb24, Vp::ConvertYv12ToRgb24(F().S(), F().D(), W, H, 0),
     libyuv::I420ToRGB24(F().Sp(0), W, F().Sp(2), W / 2, F().Sp(1), W / 2, F().D(), 3 * W, W, H));
PAIR(I420ToRgb24, Vp::ConvertI420ToRgb24(F().S(), F().D(), W, H, 0),
     libyuv::I420ToRGB24(F().Sp(0), W, F().Sp(1), W / 2, F().Sp(2), W / 2, F().D(), 3 * W, W, H));
PAIR(YuyvToRgb24, Vp::ConvertYuyvToRgb24(F().S(), F().D(), W, H, 0),
     libyuv::YUY2ToARGB(F().S(), 2 * W, F().D(), 4 * W, W, H));
PAIR(Yv12ToYuyv, Vp::ConvertYv12ToYuyv(F().S(), F().D(), W, H),
     libyuv::I420ToYUY2(F().Sp(0), W, F().Sp(2), W / 2, F().Sp(1), W / 2, F().D(), 2 * W, W, H));
PAIR(I420ToYuyv, Vp::ConvertI420ToYuyv(F().S(), F().D(), W, H),
     libyuv::I420ToYUY2(F().Sp(0), W, F().Sp(1), W / 2, F().Sp(2), W / 2, F().D(), 2 * W, W, H));
PAIR(YuyvToYv12, Vp::ConvertYuyvToYv12(F().S(), F().D(), W, H),
     libyuv::YUY2ToI420(F().S(), 2 * W, F().Dp(0), W, F().Dp(2), W / 2, F().Dp(1), W / 2, W, H));
PAIR(Rgb24ToYuyv, Vp::ConvertRgb24ToYuyv(F().S(), F().D(), W, H),
     libyuv::ARGBToYUY2(F().S(), 4 * W, F().D(), 2 * W, W, H));
PAIR(Rgb32ToYuyv, Vp::ConvertRgb32ToYuyv(F().S(), F().D(), W, H, -1, -1),
     libyuv::ARGBToYUY2(F().S(), 4 * W, F().D(), 2 * W, W, H));
PAIR(Rgb24ToYv12, Vp::ConvertRgb24ToYv12(F().S(), F().D(), W, H, nullptr, nullptr, -1, -1),
     libyuv::RGB24ToI420(F().S(), 3 * W, F().Dp(0), W, F().Dp(2), W / 2, F().Dp(1), W / 2, W, H));
PAIR(Rgb24ToI420, Vp::ConvertRgb24ToI420(F().S(), F().D(), W, H, nullptr, nullptr, -1, -1),
     libyuv::RGB24ToI420(F().S(), 3 * W, F().Dp(0), W, F().Dp(1), W / 2, F().Dp(2), W / 2, W, H));
PAIR(Rgb32ToYv12, Vp::ConvertRgb32ToYv12(F().S(), F().D(), W, H, nullptr, nullptr, -1, -1),
     libyuv::ARGBToI420(F().S(), 4 * W, F().Dp(0), W, F().Dp(2), W / 2, F().Dp(1), W / 2, W, H));
PAIR(Rgb24ToRgb32, Vp::ConvertRgb24ToRgb32(F().S(), F().D(), W, H),
     libyuv::RGB24ToARGB(F().S(), 3 * W, F().D(), 4 * W, W, H));
PAIR(Rgb32ToRgb24, Vp::ConvertRgb32ToRgb24(F().S(), F().D(), W, H),
     libyuv::ARGBToRGB24(F().S(), 4 * W, F().D(), 3 * W, W, H));

// Console output as usual, and the time per iteration of every run kept for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                // The fastest repetition: the least disturbed by other load on a shared machine.
                const double t = run.real_accumulated_time / static_cast<double>(run.iterations);
                const auto [it, added] = times_.emplace(run.run_name.function_name, t);
                if (!added && t < it->second)
                    it->second = t;
            }
    }
    void PrintRatios() const
    {
        std::printf("\nLevel: %s (libyuv AVX2: %s)\n%-14s %12s %12s %8s\n", Cpu::Name(Cpu::Active()),
                    libyuv::TestCpuFlag(libyuv::kCpuHasAVX2) ? "on" : "off", "conversion", "ours (us)",
                    "libyuv (us)", "ratio");
        for (const auto& [name, ours] : times_) {
            if (name.rfind("Ours/", 0) != 0)
                continue;
            const std::string pair = name.substr(5);
            const auto theirs = times_.find("Libyuv/" + pair);
            if (theirs == times_.end())
                continue;
            std::printf("%-14s %12.1f %12.1f %8.2f\n", pair.c_str(), ours * 1e6, theirs->second * 1e6,
                        ours / theirs->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (Cpu::Active() == Cpu::Sse41)
        libyuv::MaskCpuFlags(libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2 |
                             libyuv::kCpuHasSSSE3 | libyuv::kCpuHasSSE41 | libyuv::kCpuHasSSE42);
    F();  // the frames are made before the first measurement
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
