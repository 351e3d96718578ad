// Pictures and the format codecs of the POSIX imaging layer.
#pragma once

#include "platform/Imaging.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tarn::Imaging {

// Largest picture any decoder accepts: bounds the memory a hostile file can make us allocate.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;
constexpr std::uint32_t kMaxDimension = 1u << 20;
// Largest file read into memory for decoding.
constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 29;

bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height);

}  // namespace Tarn::Imaging

struct Tarn::Imaging::Picture {
    int width = 0;
    int height = 0;
    bool alpha = false;  // false: every alpha byte is 255
    std::unique_ptr<unsigned char[]> pixels;  // BGRA, rows of 4 x width bytes, top row first

    std::size_t Stride() const { return static_cast<std::size_t>(width) * 4; }
    unsigned char* Row(int y) { return pixels.get() + static_cast<std::size_t>(y) * Stride(); }
    const unsigned char* Row(int y) const { return pixels.get() + static_cast<std::size_t>(y) * Stride(); }
    // Allocates uninitialised pixels; false when the size is refused or memory is short.
    bool Allocate(int w, int h);
};

namespace Tarn::Imaging {

// Buffered writing to a file descriptor (not closed here).
class FdWriter {
public:
    explicit FdWriter(int fd);
    FdWriter(const FdWriter&) = delete;
    FdWriter& operator=(const FdWriter&) = delete;
    bool Write(const void* data, std::size_t size);
    bool Flush();
    bool Failed() const { return failed_; }

private:
    int fd_;
    bool failed_ = false;
    std::size_t used_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
};

// Decoders from a complete file image in memory.
Status DecodeBmp(const unsigned char* data, std::size_t size, Picture& picture);
Status DecodePng(const unsigned char* data, std::size_t size, Picture& picture);
Status DecodeJpeg(const unsigned char* data, std::size_t size, Picture& picture);
Status DecodeTiff(const unsigned char* data, std::size_t size, Picture& picture);
Status DecodeGif(const unsigned char* data, std::size_t size, Picture& picture);

// Encoders to a new file. The TIFF encoder takes over the descriptor and closes it; the others
// leave it open.
Status EncodeBmp(const Picture& picture, int fd);
Status EncodePng(const Picture& picture, int fd);
Status EncodeJpeg(const Picture& picture, int fd);
Status EncodeTiff(const Picture& picture, int fd, const char* name);
Status EncodeGif(const Picture& picture, int fd);

// Colour reduction for GIF: a palette of at most maxColours entries (B, G, R triples) and one index
// per pixel. Pictures of few colours keep them exactly; others go through median cut over a
// 6-bit-per-channel histogram, each pixel mapped to the palette entry nearest to its histogram
// cell. With transparency (picture.alpha), pixels of alpha below 128 take one extra entry of
// their own, and the palette proper has at most maxColours - 1 entries. Deterministic.
struct Quantized {
    std::vector<unsigned char> palette;  // 3 bytes per entry: B, G, R
    int transparent = -1;                // index of the transparent entry, -1 when none
    std::unique_ptr<unsigned char[]> indices;
};
bool Quantize(const Picture& picture, int maxColours, Quantized& out);

}  // namespace Tarn::Imaging
