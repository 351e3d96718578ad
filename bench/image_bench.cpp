// Saving a 1920x1080 raw RGB24 frame as PNG and JPEG through an image object
// (LoadFromRawFrame + SaveToFile), beside the same encode done directly with libpng and
// libjpeg-turbo on the same pixels. Each pair runs in the same process; the ratio of the image
// object's time to the direct encode's is printed at the end.
#include <benchmark/benchmark.h>

#include <tarn/Tarn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kJpegQuality = 90;  // the library's own setting

// A camera-like picture: smooth shading with sensor noise.
const std::vector<unsigned char>& Frame() {
    // Built once, on first use, and shared by the benchmarks, so both sides of a pair encode
    // identical pixels. The constant seed gives the same picture in each run, which matters
    // because compression time depends on the content.
    static const std::vector<unsigned char> frame = [] {
        std::vector<unsigned char> f(static_cast<std::size_t>(kWidth) * kHeight * 3);
        std::mt19937 random(1);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                unsigned char* p = &f[(static_cast<std::size_t>(y) * kWidth + x) * 3];
                // The remainder is 0 to 8, so the noise lies between -4 and 4. One value serves
                // all three channels of a pixel.
                const int noise = static_cast<int>(random() % 9) - 4;
                p[0] = static_cast<unsigned char>(std::clamp(x * 255 / kWidth + noise, 0, 255));
                p[1] = static_cast<unsigned char>(std::clamp(y * 255 / kHeight + noise, 0, 255));
                // Squares of 64 pixels alternate between 60 and 180 before noise. The direct
                // encodes take the three bytes as blue, green and red, so this is the red channel.
                p[2] = static_cast<unsigned char>(std::clamp(((x / 64 + y / 64) % 2) * 120 + 60 + noise, 0, 255));
            }
        }
        return f;
    }();
    return frame;
}

std::string OutputPath(const char* extension) {
    // The process id keeps simultaneous runs off each other's files. Both benchmarks of a pair use
    // the same path, one after the other.
    return "/tmp/tarn-image-bench-" + std::to_string(::getpid()) + "." + extension;
}

void SaveThroughImage(benchmark::State& state, unsigned char format, const char* extension) {
    // The frame is fetched before the loop, so building it is not timed.
    const std::vector<unsigned char>& frame = Frame();
    Tarn::VideoRawDesc desc{};
    desc.Width = kWidth;
    desc.Height = kHeight;
    desc.ColorSpace = Tarn::ColorSpaceRgb24;
    const std::string path = OutputPath(extension);
    const std::wstring wpath = Tarn::Utf8ToWide(path);
    Tarn::Image* image = Tarn::CreateImage(format);
    // Loading, saving and deleting the file are all timed; the direct encodes also delete theirs
    // inside the loop. The image object is made once and reused.
    for (auto _ : state) {
        if (image->LoadFromRawFrame(frame.data(), frame.size(), desc) != 1 ||
            image->SaveToFile(wpath) != Tarn::ResultSucceeded) {
            state.SkipWithError("save failed");
            // Leaves the loop rather than the function, so the image is still destroyed.
            break;
        }
        ::unlink(path.c_str());
    }
    Tarn::DestroyImage(image);
}

void DirectPng(benchmark::State& state) {
    const std::vector<unsigned char>& frame = Frame();
    const std::string path = OutputPath("png");
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) {
        // The row pointers lead straight into the shared frame, 1920 * 3 = 5760 bytes apart; no
        // pixels are copied here.
        rows[y] = const_cast<png_bytep>(&frame[static_cast<std::size_t>(y) * kWidth * 3]);
    }
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // Without an error handler of its own, libpng reports an error by jumping back to this
        // point, so it must be set before the writing calls.
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, file);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // PNG stores red first, so libpng must swap the channels. Write transformations are set
        // after the header information and before the rows.
        png_set_bgr(png);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        ::unlink(path.c_str());
    }
}

void DirectJpeg(benchmark::State& state) {
    const std::vector<unsigned char>& frame = Frame();
    const std::string path = OutputPath("jpg");
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr errors{};
        // The error manager has to be in place before jpeg_create_compress, which can already
        // report errors through it.
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, file);
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
        // The defaults depend on the input colour space, so that is set first; the quality comes
        // afterwards because the defaults would overwrite it.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        // jpeg_write_scanlines advances next_scanline itself, so one row per call ends the loop
        // after 1080 calls.
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(&frame[static_cast<std::size_t>(cinfo.next_scanline) * kWidth * 3]);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
        ::unlink(path.c_str());
    }
}

void ImagePng(benchmark::State& state) { SaveThroughImage(state, Tarn::ImageFormatPng, "png"); }
void ImageJpeg(benchmark::State& state) { SaveThroughImage(state, Tarn::ImageFormatJpeg, "jpg"); }

// The names registered here are the keys that RatioReporter looks up in Finalize, so renaming a
// function means changing its pair there. Real time is used so that waiting for the disk counts.
BENCHMARK(DirectPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImagePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DirectJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, plus each image-object time over its direct encode.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates such as means would count the same measurements twice, and failed runs
            // have no usable time.
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
            Totals& t = totals_[run.run_name.function_name];
            // Repetitions of one benchmark add up under its name. The times are totals over the
            // iterations, so they are divided by the iteration count only at the end.
            t.real += run.real_accumulated_time;
            t.cpu += run.cpu_accumulated_time;
            t.iterations += static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [ours, direct] : {std::pair{"ImagePng", "DirectPng"}, std::pair{"ImageJpeg", "DirectJpeg"}}) {
            const auto a = totals_.find(ours), b = totals_.find(direct);
            // A pair is passed over when a filter or an error left one side without runs.
            if (a == totals_.end() || b == totals_.end()) continue;
            const Totals& x = a->second;
            const Totals& y = b->second;
            // Each side is first reduced to time per iteration, as the counts may differ: 6 s over
            // 50 iterations against 4 s over 40 is 0.12 / 0.10, printed as 1.200.
            std::printf("ratio %s / %s: real %.3f, cpu %.3f (target at most 1.3)\n", ours, direct,
                        (x.real / x.iterations) / (y.real / y.iterations), (x.cpu / x.iterations) / (y.cpu / y.iterations));
        }
    }

private:
    struct Totals {
        double real = 0, cpu = 0, iterations = 0;
    };
    std::map<std::string, Totals> totals_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Passing the reporter explicitly puts it in place of the default console output, which is why
    // the program has its own main.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
