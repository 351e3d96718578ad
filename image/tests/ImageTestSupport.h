// Helpers of the image tests: scratch directories, files, test pictures and decoders that the
// library does not use (Python's PIL and libavcodec; on Windows the Windows Imaging Component).
#pragma once

#include "PlatformGif.h"

#include <gtest/gtest.h>

#include <tarn/Tarn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace TarnTest {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// An image object released with DestroyImage.
struct ImageDeleter {
    void operator()(Tarn::Image* image) const {
        Tarn::Image* p = image;
        Tarn::DestroyImage(p);
    }
};
using ImagePtr = std::unique_ptr<Tarn::Image, ImageDeleter>;

// A fresh directory per test, removed afterwards.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            if (c == '/') c = '-';
        }
        dir_ = fs::temp_directory_path() / ("tarn-image-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::wstring WPath(const std::string& name) const { return Tarn::Utf8ToWide(Path(name)); }
    // Names of the entries in the directory.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }
    fs::path dir_;
};

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint16_t Le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// A packed top-down B, G, R frame.
struct RgbFrame {
    int width = 0;
    int height = 0;
    Bytes bgr;
    const unsigned char* Pixel(int x, int y) const {
        return &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// Smooth gradients with a little structure: many colours, friendly to JPEG.
inline RgbFrame Gradient(int width, int height) {
    RgbFrame f{width, height, Bytes(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &f.bgr[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<unsigned char>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<unsigned char>((x + y) * 255 / std::max(1, width + height - 2));
        }
    }
    return f;
}

// Random bytes: every pixel a different colour, the hardest case for lossless checks.
inline RgbFrame Noise(int width, int height, unsigned seed) {
    RgbFrame f{width, height, Bytes(static_cast<std::size_t>(width) * height * 3)};
    std::mt19937 random(seed);
    for (auto& b : f.bgr) b = static_cast<unsigned char>(random());
    return f;
}

// Blocks of a few colours: a GIF keeps them exactly.
inline RgbFrame FewColours(int width, int height) {
    static const unsigned char kColours[][3] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 255, 0},
                                                {255, 0, 0}, {12, 34, 56}, {200, 100, 50}};
    RgbFrame f{width, height, Bytes(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* c = kColours[((x / 5) + (y / 3) * 3) % 7];
            std::copy(c, c + 3, &f.bgr[(static_cast<std::size_t>(y) * width + x) * 3]);
        }
    }
    return f;
}

inline Tarn::VideoRawDesc RawDesc(int width, int height, unsigned int colorSpace) {
    Tarn::VideoRawDesc desc{};
    desc.Width = width;
    desc.Height = height;
    desc.ColorSpace = colorSpace;
    return desc;
}

// The bitmap's pixels through GetDIBits as 24-bit rows, bottom-up as Windows delivers them,
// turned into a packed top-down frame.
inline RgbFrame FrameOfBitmap(HBITMAP bitmap) {
    BITMAP record{};
    if (GetObjectW(bitmap, sizeof record, &record) == 0) return {};
    const int w = record.bmWidth, h = record.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    Bytes dib(stride * static_cast<std::size_t>(h));
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, static_cast<unsigned>(h), dib.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines != h) return {};
    RgbFrame f{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)};
    for (int y = 0; y < h; ++y) {
        std::copy_n(&dib[static_cast<std::size_t>(h - 1 - y) * stride], static_cast<std::size_t>(w) * 3,
                    &f.bgr[static_cast<std::size_t>(y) * w * 3]);
    }
    return f;
}

// The usual file name extension of an image format.
inline const char* Extension(unsigned char format) {
    switch (format) {
        case Tarn::ImageFormatBmp: return "bmp";
        case Tarn::ImageFormatJpeg: return "jpg";
        case Tarn::ImageFormatPng: return "png";
        case Tarn::ImageFormatTiff: return "tif";
        default: return "gif";
    }
}

// The picture an image holds, through CreateBitmapHandle and GetDIBits (transparent pixels
// composed over white).
inline RgbFrame Held(const Tarn::Image& image) {
    HBITMAP bitmap = image.CreateBitmapHandle();
    if (bitmap == nullptr) return {};
    RgbFrame frame = FrameOfBitmap(bitmap);
    EXPECT_EQ(DeleteObject(bitmap), 1);
    return frame;
}

// Largest and mean absolute difference of two frames of the same size.
struct Difference {
    int largest = 0;
    double mean = 0;
};
inline Difference Compare(const RgbFrame& a, const RgbFrame& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height || a.bgr.size() != b.bgr.size()) {
        d.largest = 1000;
        d.mean = 1000;
        return d;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.bgr.size(); ++i) {
        const int e = std::abs(static_cast<int>(a.bgr[i]) - static_cast<int>(b.bgr[i]));
        d.largest = std::max(d.largest, e);
        sum += e;
    }
    d.mean = a.bgr.empty() ? 0 : sum / static_cast<double>(a.bgr.size());
    return d;
}

#if defined(_WIN32)
// Decodes a file with the Windows Imaging Component; the frame is empty when it cannot read it.
// formatOut receives the format's name as PIL gives it ("BMP", "PNG", "JPEG", "TIFF", "GIF").
RgbFrame DecodeWithWic(const std::string& path, std::string* formatOut = nullptr);
// There is no PIL for a Windows program: the PIL checks decode with WIC, and the tests that run
// PIL's own scripts are POSIX-only.
inline RgbFrame DecodeWithPil(const std::string& path, std::string* formatOut = nullptr) {
    return DecodeWithWic(path, formatOut);
}
inline std::string PilPython() { return {}; }
#else
// A Python interpreter that has PIL, or empty.
inline std::string PilPython() {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string command = std::string(candidate) + " -c 'import PIL.Image' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) return candidate;
    }
    return {};
}

// Decodes a file with PIL; the frame is empty when PIL cannot read it. decoderOut receives the
// format PIL recognised.
inline RgbFrame DecodeWithPil(const std::string& path, std::string* formatOut = nullptr) {
    static const std::string python = PilPython();
    if (python.empty()) {
        ADD_FAILURE() << "no python3 with PIL (scripts/install-deps.sh installs python3-pil)";
        return {};
    }
    const std::string out = path + ".pil";
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "fmt = im.format\n"
        "im = im.convert('RGB')\n"
        "r, g, b = im.split()\n"
        "data = Image.merge('RGB', (b, g, r)).tobytes()\n"
        "open(sys.argv[2], 'wb').write(('%d %d %s\\n' % (im.width, im.height, fmt)).encode() + data)\n";
    const std::string scriptPath = path + ".py";
    WriteFile(scriptPath, Bytes(script.begin(), script.end()));
    const std::string command = python + " '" + scriptPath + "' '" + path + "' '" + out + "' 2>/dev/null";
    RgbFrame frame;
    if (std::system(command.c_str()) == 0) {
        const Bytes data = ReadFile(out);
        const auto newline = std::find(data.begin(), data.end(), '\n');
        if (newline != data.end()) {
            const std::string head(data.begin(), newline);
            char format[32] = {};
            if (std::sscanf(head.c_str(), "%d %d %31s", &frame.width, &frame.height, format) == 3) {
                frame.bgr.assign(newline + 1, data.end());
                if (formatOut != nullptr) *formatOut = format;
            }
        }
    }
    std::remove(out.c_str());
    std::remove(scriptPath.c_str());
    return frame;
}

#endif

// Decodes a JPEG or TIFF file with libavcodec's own decoders (not libjpeg-turbo nor libtiff; WIC on
// Windows). JPEG chroma is upsampled by repetition, so compare within a tolerance.
RgbFrame DecodeWithAvcodec(const Bytes& file, bool jpeg);

}  // namespace TarnTest
