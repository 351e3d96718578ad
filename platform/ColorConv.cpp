/*
 * Copies an even-aligned rectangle of a planar I420 frame into a packed YUY2 frame by checking the
 * geometry, deriving three plane pointers from the one source buffer and leaving the pixel work to
 * libyuv.
 */
#include "platform/ColorConv.h"

#include <libyuv/convert_from.h>

#include <cstddef>

namespace Tarn::Platform {
namespace {

// Comparing with frameWidth - left, rather than adding left to width, keeps a huge width from
// overflowing. Offsets must be even because one chroma sample covers a 2x2 block.
bool RectFits(int frameWidth, int frameHeight, int left, int top, int width, int height)
{
    return left >= 0 && top >= 0 && (left % 2) == 0 && (top % 2) == 0 && width <= frameWidth - left &&
           height <= frameHeight - top;
}

}  // namespace

int I420toYUY2(unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, int dstLeft, int dstTop,
               int dstRectWidth, int dstRectHeight, const unsigned char* src, int srcWidth, int srcHeight,
               int srcPitch, int srcLeft, int srcTop, int srcRectWidth, int srcRectHeight)
{
    if (dst == nullptr || src == nullptr)
        return 1;
    if (dstRectWidth != srcRectWidth || dstRectHeight != srcRectHeight)
        return 1;
    // Whole pixel pairs and row pairs only.
    const int width = srcRectWidth & ~1;
    const int height = srcRectHeight & ~1;
    if (srcRectWidth <= 0 || srcRectHeight <= 0 || width == 0 || height == 0)
        return 0;
    // The rounded size is tested, so a rectangle 5 pixels wide at left 0 passes in a frame 4
    // pixels wide.
    if (!RectFits(srcWidth, srcHeight, srcLeft, srcTop, width, height) ||
        !RectFits(dstWidth, dstHeight, dstLeft, dstTop, width, height) || srcPitch < srcWidth ||
        dstPitch < 2 * dstWidth)
        return 1;

    const std::ptrdiff_t chromaPitch = srcPitch / 2;
    const std::ptrdiff_t yPlane = static_cast<std::ptrdiff_t>(srcPitch) * srcHeight;
    // With srcPitch 8, srcHeight 4 and a source corner at (2, 2), y starts at byte 18, u at 32 + 4
    // + 1 = 37 and v at 45.
    const unsigned char* y = src + static_cast<std::ptrdiff_t>(srcTop) * srcPitch + srcLeft;
    const unsigned char* u = src + yPlane + (srcTop / 2) * chromaPitch + srcLeft / 2;
    const unsigned char* v = src + yPlane + yPlane / 4 + (srcTop / 2) * chromaPitch + srcLeft / 2;
    unsigned char* out = dst + static_cast<std::ptrdiff_t>(dstTop) * dstPitch + 2 * static_cast<std::ptrdiff_t>(dstLeft);
    return libyuv::I420ToYUY2(y, srcPitch, u, static_cast<int>(chromaPitch), v, static_cast<int>(chromaPitch), out,
                              dstPitch, width, height) == 0
               ? 0
               : 1;
}

}  // namespace Tarn::Platform
