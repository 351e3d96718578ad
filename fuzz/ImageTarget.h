// LoadFromFile on files of any bytes that carry one format's signature (one target per format, so
// that each corpus stays with its decoder): a loaded picture becomes a GDI bitmap whose pixels are
// read back, is saved in the same format and loads again with the same size.
#pragma once

#include "FuzzTarget.h"

#include <tarn/Gdi.h>
#include <tarn/Image.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace TarnFuzz::ImageTarget {

// Files of this process, removed at exit.
struct TempFiles {
    std::string input, output;
    TempFiles() : input(ScratchPath("image.in")), output(ScratchPath("image.out")) {}
    ~TempFiles() {
        std::remove(input.c_str());
        std::remove(output.c_str());
    }
};

inline const TempFiles& Files() {
    static const TempFiles files;
    return files;
}

struct ImageHolder {
    Tarn::Image* image;
    explicit ImageHolder(unsigned char format) : image(Tarn::CreateImage(format)) { TARN_FUZZ_CHECK(image != nullptr); }
    ~ImageHolder() { Tarn::DestroyImage(image); }
};

// The size of the image's GDI bitmap, after reading all of its pixels; false when it has none.
inline bool BitmapSize(const Tarn::Image& image, int& width, int& height, bool readPixels) {
    HBITMAP bitmap = image.CreateBitmapHandle();
    if (bitmap == nullptr) return false;
    BITMAP info{};
    TARN_FUZZ_CHECK(GetObjectW(bitmap, sizeof(info), &info) == sizeof(info));
    TARN_FUZZ_CHECK(info.bmWidth > 0 && info.bmHeight > 0 && info.bmBitsPixel == 32);
    width = info.bmWidth;
    height = info.bmHeight;
    if (readPixels) {
        HDC dc = CreateCompatibleDC(nullptr);
        BITMAPINFO header{};
        header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header.bmiHeader.biWidth = width;
        header.bmiHeader.biHeight = -height;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        header.bmiHeader.biCompression = BI_RGB;
        // Exactly the rows asked for: 32-bit rows need no padding.
        auto pixels = std::make_unique<unsigned char[]>(static_cast<size_t>(width) * height * 4);
        TARN_FUZZ_CHECK(GetDIBits(dc, bitmap, 0, static_cast<unsigned>(height), pixels.get(), &header,
                                  DIB_RGB_COLORS) == height);
        DeleteDC(dc);
    }
    TARN_FUZZ_CHECK(DeleteObject(bitmap) != 0);
    return true;
}

inline bool HasSignature(const std::string& bytes, std::initializer_list<std::string_view> signatures) {
    for (std::string_view s : signatures)
        if (bytes.compare(0, s.size(), s) == 0) return true;
    return false;
}

inline void Run(unsigned char format, std::initializer_list<std::string_view> signatures, const uint8_t* data,
                size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!HasSignature(bytes, signatures)) return;
    const TempFiles& files = Files();
    {
        std::ofstream out(files.input, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        TARN_FUZZ_CHECK(out.good());
    }
    ImageHolder loaded(format);
    const int result = loaded.image->LoadFromFile(Tarn::Utf8ToWide(files.input));
    TARN_FUZZ_CHECK(result == 0 || result == 1);
    int width = 0, height = 0;
    if (result == 0) {
        // A failed load holds no picture, and saving one writes nothing.
        TARN_FUZZ_CHECK(!BitmapSize(*loaded.image, width, height, false));
        return;
    }
    TARN_FUZZ_CHECK(BitmapSize(*loaded.image, width, height, static_cast<size_t>(width) * height <= (1u << 20)));
    if (static_cast<size_t>(width) * height > (1u << 16)) return;  // saving large pictures is slow

    std::remove(files.output.c_str());
    TARN_FUZZ_CHECK(loaded.image->SaveToFile(Tarn::Utf8ToWide(files.output)) == Tarn::ResultSucceeded);
    ImageHolder again(format);
    TARN_FUZZ_CHECK(again.image->LoadFromFile(Tarn::Utf8ToWide(files.output)) == 1);
    int w2 = 0, h2 = 0;
    TARN_FUZZ_CHECK(BitmapSize(*again.image, w2, h2, false) && w2 == width && h2 == height);
}

// A seed made by the library's own encoder: a small colour pattern from a raw RGB24 frame.
inline void AddEncodedSeed(unsigned char format, int width, int height, std::vector<Seed>& seeds) {
    std::vector<unsigned char> frame(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 29 + (i / 3) * 7);
    Tarn::VideoRawDesc desc{};
    desc.Width = width;
    desc.Height = height;
    desc.ColorSpace = Tarn::ColorSpaceRgb24;
    ImageHolder image(format);
    TARN_FUZZ_CHECK(image.image->LoadFromRawFrame(frame.data(), frame.size(), desc) == 1);
    const std::string path = Files().output;
    std::remove(path.c_str());
    TARN_FUZZ_CHECK(image.image->SaveToFile(Tarn::Utf8ToWide(path)) == Tarn::ResultSucceeded);
    std::ifstream in(path, std::ios::binary);
    seeds.push_back({"encoded-" + std::to_string(width) + "x" + std::to_string(height),
                     std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    std::remove(path.c_str());
}

}  // namespace TarnFuzz::ImageTarget

// The whole target for one format: its code and signatures.
#define TARN_IMAGE_FUZZ_TARGET(format, ...)                                                      \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                    \
        TarnFuzz::ImageTarget::Run(format, {__VA_ARGS__}, data, size);                           \
        return 0;                                                                                \
    }                                                                                            \
    void TarnFuzz::MakeSeeds(std::vector<Seed>& seeds) {                                         \
        TarnFuzz::ImageTarget::AddEncodedSeed(format, 5, 3, seeds);                              \
        TarnFuzz::ImageTarget::AddEncodedSeed(format, 16, 9, seeds);                             \
    }
