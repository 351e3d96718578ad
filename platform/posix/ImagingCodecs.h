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

// The vector paths of the codecs (GIF colour reduction, TIFF prediction) are SSSE3, on x86 only,
// chosen at run time by HasSsse3().
#if defined(__x86_64__) || defined(__i386__)
#define TARN_IMAGING_SSSE3 1
bool HasSsse3();
#else
#define TARN_IMAGING_SSSE3 0
#endif

}  // namespace Tarn::Imaging

struct Tarn::Imaging::Picture {
    int width = 0;
    int height = 0;
    bool alpha = false;        // false: opaque (every alpha byte is 255, or there is none)
    int bytesPerPixel = 4;     // 4: B, G, R, A in owned pixels; 3: B, G, R, a read-only view
    std::ptrdiff_t stride = 0;  // from one row to the next, top row first
    unsigned char* top = nullptr;
    std::unique_ptr<unsigned char[]> pixels;  // the owned pixels, rows of 4 x width bytes

    std::size_t Stride() const { return static_cast<std::size_t>(stride); }
    unsigned char* Row(int y) { return top + stride * y; }
    const unsigned char* Row(int y) const { return top + stride * y; }
    // Allocates uninitialised BGRA pixels; false when the size is refused or memory is short.
    bool Allocate(int w, int h);
    // Reads 24-bit B, G, R rows in place; they must outlive the picture.
    void View(int w, int h, const unsigned char* firstRow, std::ptrdiff_t rowStep);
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

// Decoders from a complete file image in memory. With view, a BMP of 24-bit uncompressed rows
// is not copied: the picture reads the rows in place, so data must outlive it. Their work is
// bounded by the file's size and the picture's, whatever the file claims: sizes the data cannot
// hold are refused before decoding, decoding ends with the picture's last row (PNG, GIF), a
// JPEG's scans are limited, and data lost to truncation or damage refuses the file.
Status DecodeBmp(const unsigned char* data, std::size_t size, Picture& picture, bool view = false);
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
// 5-bit-per-channel histogram, each pixel mapped to the palette entry nearest to its histogram
// cell. With transparency (picture.alpha), pixels of alpha below 128 take one extra entry of
// their own, and the palette proper has at most maxColours - 1 entries. Takes owned BGRA pixels or
// an opaque B, G, R view. Deterministic.
struct Quantized {
    std::vector<unsigned char> palette;  // 3 bytes per entry: B, G, R
    int transparent = -1;                // index of the transparent entry, -1 when none
    std::unique_ptr<unsigned char[]> indices;
};
bool Quantize(const Picture& picture, int maxColours, Quantized& out);

// The picture as owned BGRA pixels: a copy of a view, or a reference to the picture itself.
const Picture* AsBgra(const Picture& picture, Picture& copy);

}  // namespace Tarn::Imaging
