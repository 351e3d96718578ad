// Saving a 1920x1080 raw RGB24 frame as PNG and JPEG through an image object
// (LoadFromRawFrame + SaveToFile), beside the same encode done directly with libpng and
// libjpeg-turbo on the same pixels; saving GIF at 64x64, 320x240 and 1920x1080 beside giflib's own
// quantiser (GifQuantizeBuffer) and encoder, with the PSNR of each result; loading a 1920x1080 TIFF
// through an image object beside libtiff reading its strips directly. Each pair runs in the same
// process; the ratio of the image object's time to the direct one's is printed at the end.
#include <benchmark/benchmark.h>

#include <tarn/Tarn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kJpegQuality = 90;  // the library's own setting

// A camera-like picture of B, G, R pixels: smooth shading with sensor noise.
std::vector<unsigned char> MakeFrame(int width, int height) {
    std::vector<unsigned char> f(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 random(1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &f[(static_cast<std::size_t>(y) * width + x) * 3];
            const int noise = static_cast<int>(random() % 9) - 4;
            p[0] = static_cast<unsigned char>(std::clamp(x * 255 / width + noise, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp(y * 255 / height + noise, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(((x / 64 + y / 64) % 2) * 120 + 60 + noise, 0, 255));
        }
    }
    return f;
}

const std::vector<unsigned char>& Frame() {
    static const std::vector<unsigned char> frame = MakeFrame(kWidth, kHeight);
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

// PSNR in dB of a GIF file's first image against the B, G, R frame it was made from; 0 when the
// file cannot be read or its size differs.
double GifPsnr(const std::string& path, const std::vector<unsigned char>& frame, int width, int height) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return 0;
    double psnr = 0;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SWidth == width && gif->SHeight == height) {
        const SavedImage& image = gif->SavedImages[0];
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        double sum = 0;
        const std::size_t count = static_cast<std::size_t>(width) * height;
        for (std::size_t i = 0; i < count; ++i) {
            const GifColorType& c = map->Colors[image.RasterBits[i]];
            const double d[3] = {double(c.Blue) - frame[i * 3], double(c.Green) - frame[i * 3 + 1],
                                 double(c.Red) - frame[i * 3 + 2]};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
        const double mse = sum / (3.0 * static_cast<double>(count));
        psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    }
    DGifCloseFile(gif, &error);
    return psnr;
}

void ImageGif(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<unsigned char> frame = MakeFrame(width, height);
    Tarn::VideoRawDesc desc{};
    desc.Width = width;
    desc.Height = height;
    desc.ColorSpace = Tarn::ColorSpaceRgb24;
    const std::string path = OutputPath("gif");
    const std::wstring wpath = Tarn::Utf8ToWide(path);
    Tarn::Image* image = Tarn::CreateImage(Tarn::ImageFormatGif);
    for (auto _ : state) {
        ::unlink(path.c_str());
        if (image->LoadFromRawFrame(frame.data(), frame.size(), desc) != 1 ||
            image->SaveToFile(wpath) != Tarn::ResultSucceeded) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.counters["psnr_db"] = GifPsnr(path, frame, width, height);
    ::unlink(path.c_str());
    Tarn::DestroyImage(image);
}

// giflib alone: its median-cut quantiser on the R, G and B planes (split from the frame once,
// outside the timing), then its encoder, the whole image in one call. The file is synced once
// written, as the image object's save syncs its own (it writes durably), so that wall times compare
// the same work on disk; the CPU times leave the wait out on both sides.
void DirectGif(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<unsigned char> frame = MakeFrame(width, height);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    for (std::size_t i = 0; i < count; ++i) {
        blue[i] = frame[i * 3];
        green[i] = frame[i * 3 + 1];
        red[i] = frame[i * 3 + 2];
    }
    const std::string path = OutputPath("gif");
    GifColorType colours[256];
    for (auto _ : state) {
        int size = 256;
        int error = 0;
        GifFileType* gif = nullptr;
        if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &size, red.data(),
                              green.data(), blue.data(), indices.data(), colours) != GIF_OK ||
            (gif = EGifOpenFileName(path.c_str(), false, &error)) == nullptr) {
            state.SkipWithError("giflib failed");
            break;
        }
        ColorMapObject* map = GifMakeMapObject(256, colours);
        bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
                  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK &&
                  EGifPutLine(gif, indices.data(), static_cast<int>(count)) == GIF_OK;
        GifFreeMapObject(map);
        // Closing flushes giflib's own stream; the file is then synced through a descriptor of its own.
        const int sync = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
        ok = sync >= 0 && ::fsync(sync) == 0 && ok;
        if (sync >= 0) ::close(sync);
        if (!ok) {
            state.SkipWithError("giflib failed");
            break;
        }
    }
    state.counters["psnr_db"] = GifPsnr(path, frame, width, height);
    ::unlink(path.c_str());
}

BENCHMARK(DirectGif)->Args({64, 64})->Args({320, 240})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageGif)->Args({64, 64})->Args({320, 240})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

// The 1920x1080 frame saved once as a TIFF by the library (LZW, horizontal differencing).
const std::string& TiffFile() {
    static const std::string path = [] {
        const std::string p = OutputPath("tif");
        Tarn::VideoRawDesc desc{};
        desc.Width = kWidth;
        desc.Height = kHeight;
        desc.ColorSpace = Tarn::ColorSpaceRgb24;
        Tarn::Image* image = Tarn::CreateImage(Tarn::ImageFormatTiff);
        const bool ok = image->LoadFromRawFrame(Frame().data(), Frame().size(), desc) == 1 &&
                        image->SaveToFile(Tarn::Utf8ToWide(p)) == Tarn::ResultSucceeded;
        Tarn::DestroyImage(image);
        return ok ? p : std::string();
    }();
    // Removed at exit by a static made after the path, hence destroyed before it.
    static const struct Remover {
        ~Remover() {
            if (!path.empty()) ::unlink(path.c_str());
        }
    } remover;
    return path;
}

void ImageTiffLoad(benchmark::State& state) {
    const std::wstring path = Tarn::Utf8ToWide(TiffFile());
    Tarn::Image* image = Tarn::CreateImage(Tarn::ImageFormatTiff);
    for (auto _ : state) {
        if (TiffFile().empty() || image->LoadFromFile(path) != 1) {
            state.SkipWithError("load failed");
            break;
        }
    }
    Tarn::DestroyImage(image);
}

// libtiff alone: every strip decoded into one buffer of the file's own R, G, B samples.
void DirectTiffLoad(benchmark::State& state) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        TIFF* tif = TiffFile().empty() ? nullptr : TIFFOpen(TiffFile().c_str(), "r");
        bool ok = tif != nullptr;
        std::size_t at = 0;
        for (tstrip_t s = 0; ok && s < TIFFNumberOfStrips(tif); ++s) {
            const tmsize_t n = TIFFReadEncodedStrip(tif, s, pixels.data() + at, static_cast<tmsize_t>(pixels.size() - at));
            ok = n > 0;
            at += static_cast<std::size_t>(n);
        }
        if (tif != nullptr) TIFFClose(tif);
        if (!ok || at != pixels.size()) {
            state.SkipWithError("libtiff failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(DirectTiffLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageTiffLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, plus each image-object time over its direct encode.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            Totals& t = totals_[name];
            t.real += run.real_accumulated_time;
            t.cpu += run.cpu_accumulated_time;
            t.iterations += static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        struct Pair {
            const char* ours;
            const char* direct;
            const char* target;
        };
        for (const Pair& p : {Pair{"ImagePng", "DirectPng", "1.3"}, Pair{"ImageJpeg", "DirectJpeg", "1.3"},
                              Pair{"ImageGif/64/64", "DirectGif/64/64", "1.0"},
                              Pair{"ImageGif/320/240", "DirectGif/320/240", "1.0"},
                              Pair{"ImageGif/1920/1080", "DirectGif/1920/1080", "1.0"},
                              Pair{"ImageTiffLoad", "DirectTiffLoad", "1.0"}}) {
            const auto a = totals_.find(p.ours), b = totals_.find(p.direct);
            if (a == totals_.end() || b == totals_.end()) continue;
            const Totals& x = a->second;
            const Totals& y = b->second;
            std::printf("ratio %s / %s: real %.3f, cpu %.3f (target at most %s)\n", p.ours, p.direct,
                        (x.real / x.iterations) / (y.real / y.iterations), (x.cpu / x.iterations) / (y.cpu / y.iterations),
                        p.target);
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
