// Frame geometry, composition and picture adjustments at 1920x1080.
//
//   tarn_video_frame_bench [--benchmark_repetitions=5] [--benchmark_filter=...]
//
// The bandwidth-bound routines run beside a memcpy of the bytes they write, and Filtering with each
// built-in kernel beside the straightforward scalar 3x3 loop (checked byte for byte first); at the end
// a table gives each routine's median time as a ratio of its anchor's. TARN_CPU=scalar|sse41|avx2
// pins the library's processor level.
#include <tarn/VideoProcessor.h>

#include "video/CpuDispatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Tarn::VideoProcessor;
using Bytes = std::vector<unsigned char>;

constexpr int Width = 1920;
constexpr int Height = 1080;
// Three bytes per pixel give 1920 * 1080 * 3 = 6220800 bytes.
constexpr std::size_t Rgb24Bytes = 3 * Width * Height;  // the stride 5760 is a multiple of 4
constexpr std::size_t YuyvBytes = 2 * Width * Height;

// The generator is seeded with a fixed number, so a given size and seed give the same bytes in
// every run and in every benchmark that asks for them.
Bytes Random(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes v(n);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
}

// Anchor of each routine, by benchmark name; filled as the benchmarks are registered.
std::map<std::string, std::string>& Anchors() {
    // Built on first use and shared: the Register functions write it and PrintRatios reads it
    // after the runs.
    static std::map<std::string, std::string> anchors;
    return anchors;
}

// Serves both as the name the copy is registered under and as the anchor key, such as
// memcpy/6220800. The two must stay identical, or the ratio lookup finds no time.
std::string MemcpyName(std::size_t bytes) { return "memcpy/" + std::to_string(bytes); }

void BM_Memcpy(benchmark::State& state, std::size_t bytes) {
    const Bytes src = Random(bytes, 1);
    Bytes dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        // Lets the destination escape, so that together with ClobberMemory the copy counts as used
        // and cannot be dropped.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * bytes));
}

// ---- Bandwidth-bound routines ------------------------------------------------------------------------

template <typename Run>
void InPlace(benchmark::State& state, std::size_t bytes, Run run) {
    // Filled once, outside the timed loop. Each iteration works on what the previous one left, so
    // no refill is timed.
    Bytes data = Random(bytes, 2);
    for (auto _ : state) {
        // A failed call marks the run as an error, and ReportRuns then keeps its time out of the
        // table.
        if (!run(data.data())) state.SkipWithError("routine failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * bytes));
}

// Throughput is counted in output bytes, the same amount the memcpy anchor copies, even where the
// source is smaller.
template <typename Run>
void Copying(benchmark::State& state, std::size_t srcBytes, std::size_t dstBytes, Run run) {
    const Bytes src = Random(srcBytes, 3);
    Bytes in = src;
    Bytes dst(dstBytes);
    for (auto _ : state) {
        if (!run(in.data(), dst.data())) state.SkipWithError("routine failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * dstBytes));
}

// Each anchor size used here needs a memcpy benchmark in the loop at the end. A size missing there
// would leave the anchor without a time, and PrintRatios would drop the row.
void RegisterBandwidth() {
    using Tarn::ColorSpaceRgb24;
    // The name is also the key under which ReportRuns files the times, so it has to match the run
    // name exactly.
    auto add = [](const std::string& name, std::size_t anchorBytes, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond);
        Anchors()[name] = MemcpyName(anchorBytes);
    };
    add("FlipImage/rgb24", Rgb24Bytes, [](benchmark::State& s) {
        InPlace(s, Rgb24Bytes, [](unsigned char* d) { return VideoProcessor::FlipImage(d, ColorSpaceRgb24, Width, Height); });
    });
    add("FlopImage/rgb24", Rgb24Bytes, [](benchmark::State& s) {
        InPlace(s, Rgb24Bytes, [](unsigned char* d) { return VideoProcessor::FlopImage(d, ColorSpaceRgb24, Width, Height); });
    });
    add("RgbToBgr/rgb24", Rgb24Bytes, [](benchmark::State& s) {
        InPlace(s, Rgb24Bytes, [](unsigned char* d) { return VideoProcessor::RgbToBgr(d, ColorSpaceRgb24, Width, Height); });
    });
    add("AdjBrightness/in_place", Rgb24Bytes, [](benchmark::State& s) {
        InPlace(s, Rgb24Bytes, [](unsigned char* d) { return VideoProcessor::AdjBrightness(d, Width, Height, 140); });
    });
    add("AdjBrightness/copy", Rgb24Bytes, [](benchmark::State& s) {
        Copying(s, Rgb24Bytes, Rgb24Bytes, [](unsigned char* in, unsigned char* out) {
            return VideoProcessor::AdjBrightness(in, out, Width, Height, 140);
        });
    });
    add("AdjContrast/in_place", Rgb24Bytes, [](benchmark::State& s) {
        InPlace(s, Rgb24Bytes, [](unsigned char* d) { return VideoProcessor::AdjContrast(d, Width, Height, 180); });
    });
    add("AdjContrast/copy", Rgb24Bytes, [](benchmark::State& s) {
        Copying(s, Rgb24Bytes, Rgb24Bytes, [](unsigned char* in, unsigned char* out) {
            return VideoProcessor::AdjContrast(in, out, Width, Height, 180);
        });
    });
    // The same copying form with level 90 in place of 180, so that a second level gets a row of
    // its own.
    add("AdjContrast/copy_low", Rgb24Bytes, [](benchmark::State& s) {
        Copying(s, Rgb24Bytes, Rgb24Bytes, [](unsigned char* in, unsigned char* out) {
            return VideoProcessor::AdjContrast(in, out, Width, Height, 90);
        });
    });
    // Half D1 to D1: a 1920x540 source becomes 1920x1080; the anchor copies the 1920x1080 output.
    struct ScaleCase {
        const char* Name;
        unsigned int Code;
        std::size_t OutBytes;
    };
    // Static because the registered lambdas hold references to these entries and run only after
    // this function has returned.
    static const ScaleCase scaleCases[] = {
        {"ScaleUpHD1ToD1/yuyv", Tarn::ColorSpaceYuyv, YuyvBytes},
        {"ScaleUpHD1ToD1/rgb24", Tarn::ColorSpaceRgb24, Rgb24Bytes},
        {"ScaleUpHD1ToD1/i420", Tarn::ColorSpaceI420, Width * Height * 3 / 2},
    };
    for (const ScaleCase& c : scaleCases) {
        add(c.Name, c.OutBytes, [&c](benchmark::State& s) {
            // Half the lines need half the bytes: for yuyv the output is 4147200 bytes and the
            // 1920x540 source 2073600.
            Copying(s, c.OutBytes / 2, c.OutBytes, [&c](unsigned char* in, unsigned char* out) {
                return VideoProcessor::ScaleUpHD1ToD1(in, c.Code, Tarn::VideoRes{Width, Height / 2}, out);
            });
        });
    }
    add("CompositeInterlacedImage/yuyv", YuyvBytes, [](benchmark::State& s) {
        // The descriptor is filled before Copying starts its loop, so only the routine itself is
        // timed.
        Tarn::VideoRawDesc desc{};
        desc.Kind = 1;
        desc.SubKind = 4;
        desc.Width = Width;
        desc.Height = Height;
        desc.ColorSpace = Tarn::ColorSpaceYuyv;
        Copying(s, YuyvBytes, YuyvBytes, [&desc](unsigned char* in, unsigned char* out) {
            return VideoProcessor::CompositeInterlacedImage(in, YuyvBytes, desc, out);
        });
    });
    // The last size is an int expression, and the cast gives the list a single element type. The
    // lambda takes the size by value, because the loop variable is gone by the time the benchmark
    // runs.
    for (std::size_t bytes : {Rgb24Bytes, YuyvBytes, static_cast<std::size_t>(Width * Height * 3 / 2)}) {
        benchmark::RegisterBenchmark(MemcpyName(bytes).c_str(), [bytes](benchmark::State& s) { BM_Memcpy(s, bytes); })
            ->Unit(benchmark::kMicrosecond);
    }
}

// ---- Filtering ---------------------------------------------------------------------------------------

// The straightforward form: 32-bit sums over the 3x3 neighbourhood of every interior byte.
void PlainFiltering(const unsigned char* src, unsigned char* dst, int width, int height, const int* kernel) {
    // The divisor is the sum of the weights, so a kernel with a positive sum keeps a flat area at
    // its level: nine weights of 1 over bytes of 200 give 1800 / 9 = 200.
    int divisor = 0;
    for (int i = 0; i < 9; ++i) divisor += kernel[i];
    // Rows are taken as packed without padding, which holds for a width of 1920.
    const int rowBytes = 3 * width;
    for (int y = 1; y < height - 1; ++y) {
        // Counts bytes, not pixels: an offset of 3 reaches the same channel of the neighbouring
        // pixel. At width 1920, x runs from 3 to 5756, and the outermost pixels are never written.
        for (int x = 3; x < rowBytes - 3; ++x) {
            const unsigned char* p = src + y * rowBytes + x;
            int acc = kernel[0] * p[-rowBytes - 3] + kernel[1] * p[-rowBytes] + kernel[2] * p[-rowBytes + 3] +
                      kernel[3] * p[-3] + kernel[4] * p[0] + kernel[5] * p[3] + kernel[6] * p[rowBytes - 3] +
                      kernel[7] * p[rowBytes] + kernel[8] * p[rowBytes + 3];
            // Weights that sum to 0 must not reach the division, and for a sum of 1 it would
            // change nothing.
            if (divisor != 0 && divisor != 1) acc /= divisor;
            // Negative weights can push the result out of the byte range, so -20 becomes 0 and 300
            // becomes 255 instead of wrapping.
            dst[y * rowBytes + x] = static_cast<unsigned char>(acc < 0 ? 0 : (acc > 255 ? 255 : acc));
        }
    }
}

void BM_PlainFiltering(benchmark::State& state, const int* kernel) {
    // Seed 4 is also used in BM_Filtering, so both sides of a pair filter the same picture.
    const Bytes src = Random(Rgb24Bytes, 4);
    Bytes dst(Rgb24Bytes);
    for (auto _ : state) {
        PlainFiltering(src.data(), dst.data(), Width, Height, kernel);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * Rgb24Bytes));
}

void BM_Filtering(benchmark::State& state, const int* kernel) {
    Bytes src = Random(Rgb24Bytes, 4);
    // Both outputs start as zeros. The plain form leaves the border alone, so the comparison also
    // requires the border bytes of the library's output to be zero.
    Bytes expected(Rgb24Bytes, 0);
    Bytes dst(Rgb24Bytes, 0);
    PlainFiltering(src.data(), expected.data(), Width, Height, kernel);
    // The check runs before the timed loop, so it adds nothing to the measured time, and a kernel
    // whose output differs gets no time at all.
    if (!VideoProcessor::Filtering(src.data(), dst.data(), Width, Height, kernel, 3, 3) || dst != expected) {
        state.SkipWithError("Filtering differs from the straightforward form");
        return;
    }
    for (auto _ : state) {
        VideoProcessor::Filtering(src.data(), dst.data(), Width, Height, kernel, 3, 3);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * Rgb24Bytes));
}

void RegisterFiltering() {
    // Two tables of six levels give twelve pairs, each with its own plain loop as the anchor.
    for (int table = 0; table < 2; ++table) {
        for (int level = 0; level < 6; ++level) {
            const int* kernel = table == 0 ? VideoProcessor::SmoothingKernels[level] : VideoProcessor::SharpeningKernels[level];
            const std::string suffix = std::string(table == 0 ? "smoothing" : "sharpening") + "/" + std::to_string(level);
            const std::string name = "Filtering/" + suffix;
            const std::string plain = "PlainFiltering/" + suffix;
            // Only the pointer is captured, by value; it points into the library's kernel tables,
            // not at a local.
            benchmark::RegisterBenchmark(name.c_str(), [kernel](benchmark::State& s) { BM_Filtering(s, kernel); })
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(plain.c_str(), [kernel](benchmark::State& s) { BM_PlainFiltering(s, kernel); })
                ->Unit(benchmark::kMicrosecond);
            Anchors()[name] = plain;
        }
    }
}

// ---- Ratio table -------------------------------------------------------------------------------------

// Console output as usual, and the median time per iteration of every benchmark kept for the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Sorts the results into single runs and library medians before passing everything on to the
    // console. Both kinds are filed under the plain run name, without the aggregate's suffix, so
    // Median can look up either with one key.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A failed run has no usable time and would distort the median.
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Iteration)
                times_[run.run_name.str()].push_back(run.GetAdjustedRealTime());
            else if (run.aggregate_name == "median")
                medians_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\nCPU level %s; median time as a ratio of the anchor's\n", Tarn::Cpu::Name(Tarn::Cpu::Active()));
        // Goes by the registered anchors, not by what ran, so a benchmark left out by the filter
        // still comes up here and is passed over below.
        for (const auto& [name, anchor] : Anchors()) {
            const double routine = Median(name);
            const double base = Median(anchor);
            // Median returns 0 when there is no time, so this also prevents a division by zero.
            if (routine <= 0 || base <= 0) continue;
            // A ratio above 1 means slower than the anchor: 300 us against 200 us prints 1.50x,
            // with 0.67 in the brackets.
            std::printf("  %-34s %-26s %6.2fx  (anchor / routine %.2f)\n", name.c_str(), anchor.c_str(),
                        routine / base, base / routine);
        }
    }

private:
    // Prefers the library's own median and otherwise takes it from the single runs. The fallback
    // is needed without repetitions, when no aggregates are reported.
    double Median(const std::string& name) const {
        if (const auto m = medians_.find(name); m != medians_.end()) return m->second;
        const auto it = times_.find(name);
        if (it == times_.end() || it->second.empty()) return 0;
        // Sorts a copy, as this method is const and the kept times stay in run order.
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        // For an even count this is the upper of the two middle values: of four times, the third
        // smallest. A single run is its own median.
        return t[t.size() / 2];
    }

    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> medians_;  // from --benchmark_repetitions
};

}  // namespace

// Registration has to come before the run, because it fills both the benchmark list and the
// anchors. The table is printed once all runs have been reported.
int main(int argc, char** argv) {
    RegisterBandwidth();
    RegisterFiltering();
    // Takes the library's own flags out of argv, so whatever is left over is unknown and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
