// Geometry and composition: in-place RGB24 bitmap operations, plane composition, line doubling and
// field weaving. Sizes and offsets are computed in 64 bits, so no product of two dimensions overflows.
#include <tarn/VideoProcessor.h>

#include "video/FrameLayout.h"
#include "video/GeometryRows.h"

#include <cstddef>
#include <cstring>

namespace Tarn {
namespace {

using FrameLayout::BitmapStride;

// Zero sizes pass, and the callers' loops then change nothing. Negative ones must stop here,
// before they are converted to unsigned strides and counts.
bool IsBitmapCall(const unsigned char* data, unsigned int colorSpace, int width, int height) {
    return data != nullptr && colorSpace == ColorSpaceRgb24 && width >= 0 && height >= 0;
}

// Copies every source row of `rowBytes` bytes (rows `srcPitch` apart) to the two destination rows
// 2r and 2r + 1 (rows `rowBytes` apart).
void DoubleRows(const unsigned char* src, std::size_t srcPitch, unsigned char* dst, std::size_t rowBytes,
                std::size_t rows, const GeometryRows::Kernels& kernels) {
    // A planar frame one pixel wide has chroma rows of 1 / 2 = 0 bytes, which end here.
    if (rowBytes == 0) return;
    // One Copy call fills both destination rows. The buffers must not overlap: doubling row 0 in
    // place would overwrite source row 1 before it is read.
    for (std::size_t r = 0; r < rows; ++r, src += srcPitch, dst += 2 * rowBytes)
        kernels.Copy(dst, dst + rowBytes, src, rowBytes);
}

}  // namespace

int VideoProcessor::Scale(const unsigned char*, unsigned int, const VideoRes&, unsigned char*, const VideoRes&) {
    return 0;
}

// Works in place on whole pixels and leaves the padding alone. A second call restores the original
// order.
int VideoProcessor::RgbToBgr(unsigned char* data, unsigned int colorSpace, int width, int height) {
    if (!IsBitmapCall(data, colorSpace, width, height)) return 0;
    const std::size_t stride = BitmapStride(width);
    const GeometryRows::Kernels& kernels = GeometryRows::For(Cpu::Active());
    for (int r = 0; r < height; ++r) kernels.SwapRedBlue(data + r * stride, static_cast<std::size_t>(width));
    return 1;
}

int VideoProcessor::FlipImage(unsigned char* data, unsigned int colorSpace, int width, int height) {
    if (!IsBitmapCall(data, colorSpace, width, height)) return 0;
    const std::size_t stride = BitmapStride(width);
    // Each step exchanges a row with its mirror row, padding included. With height 5, rows 0 and 4
    // then 1 and 3 change places, and middle row 2 stays.
    for (int i = 0; i < height / 2; ++i)
        GeometryRows::SwapBytes(data + i * stride, data + (height - 1 - i) * stride, stride);
    return 1;
}

// Only the width pixels of each row are reversed, each keeping its byte order, so the padding
// stays at the row's end.
int VideoProcessor::FlopImage(unsigned char* data, unsigned int colorSpace, int width, int height) {
    if (!IsBitmapCall(data, colorSpace, width, height)) return 0;
    const std::size_t stride = BitmapStride(width);
    const GeometryRows::Kernels& kernels = GeometryRows::For(Cpu::Active());
    for (int r = 0; r < height; ++r) kernels.MirrorPixels(data + r * stride, static_cast<std::size_t>(width));
    return 1;
}

// The chroma planes are stored in the order passed, so the caller decides which comes first. For 4
// x 2, n is 8 and q is 2: the planes start at 0, 8 and 10 and fill 12 bytes.
int VideoProcessor::CompositeYv12(const unsigned char* yPlane, const unsigned char* secondPlane,
                                  const unsigned char* thirdPlane, unsigned char* dst, int width, int height) {
    if (yPlane == nullptr || secondPlane == nullptr || thirdPlane == nullptr || dst == nullptr) return 0;
    if (width < 0 || height < 0) return 0;
    const FrameLayout::Planes420 planes = FrameLayout::Packed420(width, height);
    const auto n = static_cast<std::size_t>(planes.FirstChroma);
    const auto q = static_cast<std::size_t>(planes.SecondChroma - planes.FirstChroma);
    std::memcpy(dst, yPlane, n);
    std::memcpy(dst + n, secondPlane, q);
    std::memcpy(dst + n + q, thirdPlane, q);
    return 1;
}

int VideoProcessor::ScaleUpHD1ToD1(const unsigned char* src, unsigned int colorSpace, const VideoRes& res,
                                   unsigned char* dst) {
    if (src == nullptr || dst == nullptr || res.Width < 0 || res.Height < 0) return 0;
    const std::size_t w = static_cast<std::size_t>(res.Width);
    const std::size_t h = static_cast<std::size_t>(res.Height);
    const GeometryRows::Kernels& kernels = GeometryRows::For(Cpu::Active());

    if (FrameLayout::IsPlanar420(colorSpace)) {
        // Each plane's rows doubled: the destination is a frame of twice the height.
        const FrameLayout::Planes420 from = FrameLayout::Packed420(res.Width, res.Height);
        // Destination offsets must come from the doubled height. For 4 x 2 the source chroma
        // planes start at 8 and 10, the destination ones at 16 and 20; the source offsets would
        // put chroma over the doubled Y rows.
        const FrameLayout::Planes420 to =
            FrameLayout::Packed420(res.Width, 2 * static_cast<std::ptrdiff_t>(res.Height));
        DoubleRows(src, w, dst, w, h, kernels);
        const std::size_t chromaRow = static_cast<std::size_t>(from.ChromaStride);
        DoubleRows(src + from.FirstChroma, chromaRow, dst + to.FirstChroma, chromaRow, h / 2, kernels);
        DoubleRows(src + from.SecondChroma, chromaRow, dst + to.SecondChroma, chromaRow, h / 2, kernels);
        return 1;
    }

    // Rows are unpadded here, RGB24 included. The product is 0 for an unknown colour space and
    // also for zero width, so an empty packed frame returns 0 while an empty planar one returns 1.
    const std::size_t rowBytes = FrameLayout::PixelBytes(colorSpace) * w;
    if (rowBytes == 0) return 0;
    DoubleRows(src, rowBytes, dst, rowBytes, h, kernels);
    return 1;
}

// The source holds one field's lines after the other's, and the output alternates them. A return
// of 1 does not prove that dst was written: a matching description in another colour space than
// YUYV also gives 1, with dst untouched.
int VideoProcessor::CompositeInterlacedImage(const unsigned char* src, unsigned long long /*dataSize*/,
                                             const VideoRawDesc& desc, unsigned char* dst) {
    if (src == nullptr || dst == nullptr) return 0;
    if (desc.Kind != 1 || desc.SubKind != 4) return 0;
    if (desc.ColorSpace != ColorSpaceYuyv) return 1;
    const int width = desc.Width;
    const int height = desc.Height;
    if (width < 0 || height < 0) return 0;

    const auto line =
        static_cast<std::size_t>(FrameLayout::PackedStride(width, FrameLayout::PixelBytes(ColorSpaceYuyv)));
    const std::size_t fieldLines = static_cast<std::size_t>(height / 2);
    if (line == 0) return 1;
    const unsigned char* first = src;
    const unsigned char* second = src + fieldLines * line;
    const GeometryRows::Kernels& kernels = GeometryRows::For(Cpu::Active());
    for (std::size_t i = 0; i < fieldLines; ++i, dst += 2 * line) {
        kernels.Copy(dst, nullptr, first + i * line, line);
        kernels.Copy(dst + line, nullptr, second + i * line, line);
    }
    return 1;
}

}  // namespace Tarn
