// The geometry of raw frames in every colour space: pixel and row sizes, the RGB24 bitmap stride, the
// planes of 4:2:0 frames and whole frame sizes, with overflow checks where a size can exceed the
// address space. Library-internal; the frame routines, the image objects, the tool and the fuzz
// targets all take their layouts from here.
#pragma once

#include <tarn/VideoProcessor.h>

#include <cstddef>

namespace Tarn::FrameLayout {

// a * b and a + b, false where the result does not fit.
constexpr bool Multiply(std::size_t a, std::size_t b, std::size_t& result) {
    return !__builtin_mul_overflow(a, b, &result);
}
constexpr bool Add(std::size_t a, std::size_t b, std::size_t& result) { return !__builtin_add_overflow(a, b, &result); }

// Bytes per pixel of the packed colour spaces; 0 for the planar ones and unknown codes.
constexpr std::size_t PixelBytes(unsigned int colorSpace) {
    switch (colorSpace) {
    case ColorSpaceYuyv:
    case ColorSpaceYuv16:
    case ColorSpaceRgb16:
    case ColorSpaceRgb16Alt: return 2;
    case ColorSpaceRgb24: return 3;
    case ColorSpaceRgb32: return 4;
    default: return 0;
    }
}

constexpr bool IsPlanar420(unsigned int colorSpace) {
    return colorSpace == ColorSpaceI420 || colorSpace == ColorSpaceYv12;
}

// Row of `width` pixels of a packed colour space without padding (a raw frame's row).
constexpr std::ptrdiff_t PackedStride(std::ptrdiff_t width, std::ptrdiff_t pixelBytes) { return width * pixelBytes; }

// Row stride of an RGB24 bitmap: 3 x width rounded up to a multiple of 4 bytes.
constexpr std::size_t BitmapStride(std::size_t width) { return (3 * width + 3) & ~static_cast<std::size_t>(3); }

// Row stride of a device-independent bitmap of any depth: whole 32-bit words (BitmapStride at 24).
constexpr long long DibStride(long long width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) & ~31LL) / 8; }

// Bytes of an RGB24 bitmap of `height` rows; false on overflow.
constexpr bool BitmapBytes(std::size_t width, std::size_t height, std::size_t& bytes) {
    std::size_t row = 0;
    return Multiply(width, 3, row) && Add(row, 3, row) && Multiply(row & ~static_cast<std::size_t>(3), height, bytes);
}

// A 4:2:0 frame: the Y plane, then two chroma planes (U then V for I420, V then U for YV12), all as
// offsets from the frame's start. The chroma planes hold a row of ChromaStride bytes for each pair
// of Y rows. For even sizes every placement below is the same; for odd ones each routine keeps the
// placement it has always used (a leftover column or row is not converted either way).
struct Planes420 {
    std::ptrdiff_t LumaStride;    // bytes per Y row
    std::ptrdiff_t ChromaStride;  // bytes per U or V row
    std::ptrdiff_t FirstChroma;   // offset of the plane after Y
    std::ptrdiff_t SecondChroma;  // offset of the last plane
};

// An unpadded width x height frame whose chroma planes are width x height / 4 bytes each (YV12 to and
// from YUYV, plane composition, line doubling).
constexpr Planes420 Packed420(std::ptrdiff_t width, std::ptrdiff_t height) {
    const std::ptrdiff_t area = width * height;
    return {width, width / 2, area, area + area / 4};
}

// The same frame as the 4:2:0 to RGB conversions read it: chroma planes of (width / 2) x height / 2
// bytes (one byte short of Packed420's for some odd widths).
constexpr Planes420 Packed420ByChromaRows(std::ptrdiff_t width, std::ptrdiff_t height) {
    const std::ptrdiff_t area = width * height;
    return {width, width / 2, area, area + width / 2 * height / 2};
}

// A frame of `rows` Y rows of `stride` bytes (the RGB to 4:2:0 conversions' destination, stride and
// plane height as given): chroma rows of stride / 2 bytes, rows / 2 of them per plane.
constexpr Planes420 Strided420(std::ptrdiff_t stride, std::ptrdiff_t rows) {
    const std::ptrdiff_t chromaStride = stride >> 1;
    return {stride, chromaStride, rows * stride, rows * stride + (rows >> 1) * chromaStride};
}

// Bytes of a raw width x height frame: 4:2:0 width x height x 3 / 2, packed width x height x pixel
// bytes. False for a code without a layout and on overflow.
constexpr bool FrameBytes(unsigned int colorSpace, std::size_t width, std::size_t height, std::size_t& bytes) {
    std::size_t pixels = 0;
    if (!Multiply(width, height, pixels)) return false;
    if (IsPlanar420(colorSpace)) {
        std::size_t three = 0;
        if (!Multiply(pixels, 3, three)) return false;
        bytes = three / 2;
        return true;
    }
    const std::size_t pixelBytes = PixelBytes(colorSpace);
    return pixelBytes != 0 && Multiply(pixels, pixelBytes, bytes);
}

}  // namespace Tarn::FrameLayout
