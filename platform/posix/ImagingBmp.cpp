// BMP reader and writer of the imaging layer.
#include "platform/LittleEndian.h"
#include "platform/posix/ImagingCodecs.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <cstring>

namespace Tarn::Imaging {
namespace {

// One channel of a bit-field pixel, scaled to 8 bits.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Finds the lowest run of set bits: 0x03E0 gives shift 5 and bits 5. A zero mask must return
    // early, because the first loop would find no set bit to stop at; bits then stays 0.
    explicit Field(std::uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        while (((m >> shift) & 1) == 0) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1) != 0) ++bits;
    }
    unsigned char Get(std::uint32_t v) const {
        // An absent channel reads as 0. Returning here also keeps max, the divisor below, from
        // being 0.
        if (bits == 0) return 0;
        const std::uint32_t x = (v & mask) >> shift;
        // Shifting a 32-bit value by 32 is undefined, so a full-width mask takes its maximum as a
        // constant.
        const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        // Adding max / 2 rounds to the nearest value: in a 5-bit channel 16 gives (4080 + 15) / 31
        // = 132, and 31 gives 255. The product is 64 bits wide because a wide channel times 255
        // does not fit in 32.
        return static_cast<unsigned char>((static_cast<std::uint64_t>(x) * 255 + max / 2) / max);
    }
};

constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;

// Decodes a BI_RLE8 or BI_RLE4 stream into the allocated picture. The stream is read as stored:
// rows bottom-up, a cursor that only moves forward. Pixels the stream skips (a delta, an early end
// of line or of bitmap) are left transparent black, as Windows leaves them undrawn; the picture
// keeps alpha only when there are any. Refused: a stream without its end-of-bitmap marker, a run,
// delta or line past the picture, an absolute run past the data. Work: one pass over the picture
// and at most 255 pixels per two stream bytes.
Status DecodeRle(const unsigned char* s, std::size_t size, bool rle4, const unsigned char (*palette)[3],
                 Picture& picture) {
    const int w = picture.width;
    const int h = picture.height;
    std::memset(picture.pixels.get(), 0, picture.Stride() * static_cast<std::size_t>(h));
    std::uint64_t written = 0;
    int x = 0, y = 0;  // y counts stored rows, the bottom row first
    auto put = [&](unsigned index) {
        unsigned char* d = picture.Row(h - 1 - y) + static_cast<std::size_t>(x) * 4;
        std::memcpy(d, palette[index], 3);
        d[3] = 255;
        ++x;
    };
    std::size_t at = 0;
    for (;;) {
        if (size - at < 2) return UnknownImageFormat;  // no end-of-bitmap marker
        const unsigned count = s[at];
        const unsigned code = s[at + 1];
        at += 2;
        if (count == 0 && code == 1) break;  // end of bitmap
        if (y >= h) return UnknownImageFormat;  // past the last row
        if (count > 0) {  // a run of one index, or of two alternating ones
            if (count > static_cast<unsigned>(w - x)) return UnknownImageFormat;
            const unsigned indices[2] = {rle4 ? code >> 4 : code, rle4 ? code & 15 : code};
            for (unsigned i = 0; i < count; ++i) put(indices[i & 1]);
            written += count;
        } else if (code == 0) {  // end of line
            x = 0;
            ++y;
        } else if (code == 2) {  // delta: right and up
            if (size - at < 2) return UnknownImageFormat;
            const unsigned dx = s[at], dy = s[at + 1];
            at += 2;
            if (dx > static_cast<unsigned>(w - x) || dy >= static_cast<unsigned>(h - y)) return UnknownImageFormat;
            x += static_cast<int>(dx);
            y += static_cast<int>(dy);
        } else {  // absolute run of code indices, padded to a 16-bit boundary
            const std::size_t bytes = rle4 ? (code + 1) / 2 : code;
            const std::size_t padded = (bytes + 1) / 2 * 2;
            if (code > static_cast<unsigned>(w - x) || padded > size - at) return UnknownImageFormat;
            for (unsigned i = 0; i < code; ++i) put(rle4 ? (s[at + i / 2] >> (i % 2 == 0 ? 4 : 0)) & 15 : s[at + i]);
            at += padded;
            written += code;
        }
    }
    picture.alpha = written < static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    return Ok;
}

}  // namespace

Status DecodeBmp(const unsigned char* data, std::size_t size, Picture& picture, bool view) {
    if (size < 14 + 12) return UnknownImageFormat;
    const std::uint32_t offBits = Le32(data + 10);
    const std::uint32_t headerSize = Le32(data + 14);
    if (headerSize < 12 || headerSize > size - 14) return UnknownImageFormat;
    const unsigned char* h = data + 14;
    long long width, height;
    std::uint32_t planes, bitCount, compression = 0, clrUsed = 0;
    std::size_t paletteEntrySize = 4;
    if (headerSize == 12) {  // OS/2 core header
        width = Le16(h + 4);
        height = static_cast<std::int16_t>(Le16(h + 6));
        planes = Le16(h + 8);
        bitCount = Le16(h + 10);
        paletteEntrySize = 3;
    } else if (headerSize >= 40) {
        width = static_cast<std::int32_t>(Le32(h + 4));
        height = static_cast<std::int32_t>(Le32(h + 8));
        planes = Le16(h + 12);
        bitCount = Le16(h + 14);
        compression = Le32(h + 16);
        clrUsed = Le32(h + 32);
    } else {
        return UnknownImageFormat;
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (planes != 1 || !PictureSizeAllowed(static_cast<std::uint64_t>(width < 0 ? 0 : width),
                                           static_cast<std::uint64_t>(height))) {
        return UnknownImageFormat;
    }

    // Channel masks: explicit bit fields, in the header (V3 and later) or after a 40-byte one.
    Field red, green, blue, alphaField;
    bool hasAlphaMask = false;
    std::size_t afterHeader = 14 + headerSize;
    if (compression == 3 /* BI_BITFIELDS */) {
        if (bitCount != 16 && bitCount != 32) return UnknownImageFormat;
        const unsigned char* m = h + 40;
        if (headerSize == 40) {
            if (size < afterHeader + 12) return UnknownImageFormat;
            m = data + afterHeader;
            afterHeader += 12;
        } else if (headerSize < 52) {
            return UnknownImageFormat;
        }
        red = Field(Le32(m));
        green = Field(Le32(m + 4));
        blue = Field(Le32(m + 8));
        if (headerSize >= 56) {
            alphaField = Field(Le32(m + 12));
            hasAlphaMask = alphaField.mask != 0;
        }
    } else if (compression == 0 /* BI_RGB */) {
        if (bitCount == 16) {
            red = Field(0x7C00);
            green = Field(0x03E0);
            blue = Field(0x001F);
        }
    } else if (compression == kRle8 || compression == kRle4) {
        // Run-length bitmaps are bottom-up only, with the depth their compression names.
        if (topDown || bitCount != (compression == kRle8 ? 8u : 4u)) return UnknownImageFormat;
    } else {
        return UnknownImageFormat;  // embedded JPEG and PNG data are not read
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
        return UnknownImageFormat;
    }

    // Colour table for indexed pictures.
    unsigned char palette[256][3] = {};
    if (bitCount <= 8) {
        const std::uint32_t maxColours = 1u << bitCount;
        std::uint32_t colours = clrUsed == 0 || clrUsed > maxColours ? maxColours : clrUsed;
        const std::size_t available = afterHeader < size ? (size - afterHeader) / paletteEntrySize : 0;
        if (colours > available) colours = static_cast<std::uint32_t>(available);
        for (std::uint32_t i = 0; i < colours; ++i) {
            std::memcpy(palette[i], data + afterHeader + i * paletteEntrySize, 3);
        }
    }

    if (compression == kRle8 || compression == kRle4) {
        if (offBits > size) return UnknownImageFormat;
        if (!picture.Allocate(static_cast<int>(width), static_cast<int>(height))) return OutOfMemory;
        return DecodeRle(data + offBits, size - offBits, compression == kRle4, palette, picture);
    }

    const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    const std::uint64_t needed = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
    if (offBits > size || needed > size - offBits) return UnknownImageFormat;  // truncated
    const unsigned char* pixels = data + offBits;
    if (view && bitCount == 24) {
        const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(stride);
        picture.View(static_cast<int>(width), static_cast<int>(height),
                     topDown ? pixels : pixels + stride * static_cast<std::size_t>(height - 1), topDown ? step : -step);
        return Ok;
    }
    if (!picture.Allocate(static_cast<int>(width), static_cast<int>(height))) return OutOfMemory;

    const int w = picture.width;
    const int hgt = picture.height;
    if (bitCount == 24 || (bitCount == 32 && compression == 0)) {
        // The fourth byte of a 32-bit BI_RGB pixel is not alpha.
        const unsigned char* first = topDown ? pixels : pixels + stride * static_cast<std::size_t>(hgt - 1);
        const int step = topDown ? static_cast<int>(stride) : -static_cast<int>(stride);
        if (bitCount == 24) {
            libyuv::RGB24ToARGB(first, step, picture.pixels.get(), static_cast<int>(picture.Stride()), w, hgt);
        } else {
            for (int y = 0; y < hgt; ++y) {
                const unsigned char* s = first + static_cast<std::ptrdiff_t>(step) * y;
                unsigned char* d = picture.Row(y);
                std::memcpy(d, s, static_cast<std::size_t>(w) * 4);
                for (int x = 0; x < w; ++x) d[x * 4 + 3] = 255;
            }
        }
        return Ok;
    }
    bool anyTransparent = false;
    for (int y = 0; y < hgt; ++y) {
        const unsigned char* s = pixels + stride * static_cast<std::size_t>(topDown ? y : hgt - 1 - y);
        unsigned char* d = picture.Row(y);
        for (int x = 0; x < w; ++x, d += 4) {
            if (bitCount <= 8) {
                const int perByte = 8 / static_cast<int>(bitCount);
                const int shift = 8 - static_cast<int>(bitCount) * (x % perByte + 1);
                const unsigned index = (s[x / perByte] >> shift) & ((1u << bitCount) - 1);
                std::memcpy(d, palette[index], 3);
                d[3] = 255;
            } else {
                const std::uint32_t v = bitCount == 16 ? Le16(s + x * 2) : Le32(s + x * 4);
                d[0] = blue.Get(v);
                d[1] = green.Get(v);
                d[2] = red.Get(v);
                d[3] = hasAlphaMask ? alphaField.Get(v) : 255;
                anyTransparent |= d[3] != 255;
            }
        }
    }
    picture.alpha = anyTransparent;
    return Ok;
}

constexpr std::uint32_t kPelsPerMeter = 3780;

// 24-bit bottom-up BI_RGB for an opaque picture; 32-bit BI_RGB (B, G, R, A) otherwise.
Status EncodeBmp(const Picture& picture, int fd) {
    const int bytes = picture.alpha ? 4 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * bytes;
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    const std::uint64_t imageSize = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(picture.height);
    if (imageSize + 54 > 0xFFFFFFFFull) return ValueOverflow;
    unsigned char head[54] = {};
    PutLe16(head, 0x4D42);
    PutLe32(head + 2, static_cast<std::uint32_t>(imageSize + 54));
    PutLe32(head + 10, 54);
    PutLe32(head + 14, 40);
    PutLe32(head + 18, static_cast<std::uint32_t>(picture.width));
    PutLe32(head + 22, static_cast<std::uint32_t>(picture.height));
    PutLe16(head + 26, 1);
    PutLe16(head + 28, static_cast<std::uint32_t>(bytes * 8));
    PutLe32(head + 34, static_cast<std::uint32_t>(imageSize));
    // 96 dpi, as the Windows encoder writes.
    PutLe32(head + 38, kPelsPerMeter);
    PutLe32(head + 42, kPelsPerMeter);
    FdWriter out(fd);
    if (!out.Write(head, sizeof head)) return Win32Error;
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[stride]());
    if (!row) return OutOfMemory;
    for (int y = picture.height - 1; y >= 0; --y) {
        if (bytes == picture.bytesPerPixel) {
            std::memcpy(row.get(), picture.Row(y), rowBytes);
        } else {
            libyuv::ARGBToRGB24(picture.Row(y), 0, row.get(), 0, picture.width, 1);
        }
        if (!out.Write(row.get(), stride)) return Win32Error;
    }
    return out.Flush() ? Ok : Win32Error;
}

}  // namespace Tarn::Imaging
