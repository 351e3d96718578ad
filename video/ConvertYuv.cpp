// Conversions whose source is a YUV frame.
#include <tarn/VideoProcessor.h>

#include "platform/ColorConv.h"
#include "video/ColorRows.h"

#include <climits>
#include <cstddef>

namespace Tarn {
namespace {

using std::ptrdiff_t;

// Planar 4:2:0 to RGB24; `first` and `second` are the chroma planes as they lie in the frame.
int Planar420ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height, int bottomUp, bool firstIsU)
{
    // A null pointer returns 0 even when the size is empty, because this test comes first. An
    // empty or negative size then returns 1 with nothing written.
    if (src == nullptr || dst == nullptr)
        return 0;
    if (height <= 0 || width <= 0)
        return 1;
    const ptrdiff_t area = static_cast<ptrdiff_t>(width) * height;
    const unsigned char* first = src + area;
    // Each chroma row holds width / 2 bytes and there is one for every two luma rows. For 6 x 4
    // the first plane starts at byte 24 and the second at 24 + 3 * 4 / 2 = 30.
    const unsigned char* second = first + (static_cast<ptrdiff_t>(width / 2) * height) / 2;
    const unsigned char* uPlane = firstIsU ? first : second;
    const unsigned char* vPlane = firstIsU ? second : first;
    const ptrdiff_t dstRow = 3 * static_cast<ptrdiff_t>(width);
    const int pairs = width / 2;
    const auto& rows = ColorRows::Active();
    // A leftover last row has no chroma row of its own and is not written.
    for (int k = 0; k < height / 2; ++k) {
        const ptrdiff_t r = 2 * static_cast<ptrdiff_t>(k);
        const ptrdiff_t out0 = bottomUp ? height - 1 - r : r;
        // The two luma rows that share chroma row k go out together, in reversed order when
        // bottomUp is set. With height 4, k = 0 fills output rows 3 and 2, and k = 1 fills rows 1
        // and 0. With height 5 the unwritten output row is then row 0, not row 4.
        const ptrdiff_t out1 = bottomUp ? out0 - 1 : out0 + 1;
        rows.Yuv420ToRgb24(src + r * width, src + (r + 1) * width, uPlane + k * (width / 2), vPlane + k * (width / 2),
                           dst + out0 * dstRow, dst + out1 * dstRow, pairs);
    }
    return 1;
}

}  // namespace

int VideoProcessor::ConvertYv12ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height)
{
    if (src == nullptr || dst == nullptr)
        return 0;
    if (height <= 0 || width <= 0)
        return 1;
    const ptrdiff_t area = static_cast<ptrdiff_t>(width) * height;
    // V lies first after the luma in this layout, then U. For 4 x 4 that puts V at byte 16 and U
    // at byte 20.
    const unsigned char* vPlane = src + area;
    const unsigned char* uPlane = vPlane + area / 4;
    const int pairs = width / 2;
    const auto& rows = ColorRows::Active();
    // A leftover last row has no chroma row of its own and is not written.
    for (int r = 0; r < (height & ~1); ++r) {
        // Rows 2k and 2k + 1 both take chroma row k, so each chroma row is used twice and no
        // chroma is averaged between rows.
        const ptrdiff_t k = r / 2;
        rows.PlanarToYuyv(src + r * static_cast<ptrdiff_t>(width), uPlane + k * (width / 2), vPlane + k * (width / 2),
                          dst + r * 2 * static_cast<ptrdiff_t>(width), pairs);
    }
    return 1;
}

int VideoProcessor::ConvertI420ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height)
{
    if (src == nullptr || dst == nullptr)
        return 0;
    if (height <= 0 || width <= 0)
        return 1;
    // The platform routine takes the YUYV row length as an int.
    if (width > INT_MAX / 2)
        return 0;
    // The routine reports success as 0, the reverse of the convention here, so its result is
    // turned round: 0 becomes 1 and any other status becomes 0.
    return Platform::I420toYUY2(dst, width, height, 2 * width, 0, 0, width, height, src, width, height, width, 0, 0,
                                width, height) == 0
               ? 1
               : 0;
}

int VideoProcessor::ConvertYv12ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                       int bottomUp)
{
    // The first chroma plane is V in this layout, hence false. Passing true would exchange U and V
    // and so give wrong colours.
    return Planar420ToRgb24(src, dst, width, height, bottomUp, false);
}

int VideoProcessor::ConvertI420ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                       int bottomUp)
{
    return Planar420ToRgb24(src, dst, width, height, bottomUp, true);
}

int VideoProcessor::ConvertYuyvToYv12(const unsigned char* src, unsigned char* dst, int width, int height)
{
    if (src == nullptr || dst == nullptr)
        return 0;
    if (height <= 0 || width <= 0)
        return 1;
    const ptrdiff_t area = static_cast<ptrdiff_t>(width) * height;
    unsigned char* vPlane = dst + area;
    unsigned char* uPlane = vPlane + area / 4;
    const int pairs = width / 2;
    const auto& rows = ColorRows::Active();
    // Chroma comes from the odd rows alone; a leftover last row has no chroma row and is not written.
    for (int r = 0; r < (height & ~1); ++r) {
        const ptrdiff_t k = r / 2;
        // Even rows pass null chroma pointers and odd rows pass chroma row k, so each chroma row
        // is handed out once. Row 2 delivers luma only; row 3 delivers luma and chroma row 1.
        const bool odd = (r % 2) != 0;
        rows.YuyvToPlanar(src + r * 2 * static_cast<ptrdiff_t>(width), dst + r * static_cast<ptrdiff_t>(width),
                          odd ? uPlane + k * (width / 2) : nullptr, odd ? vPlane + k * (width / 2) : nullptr, pairs);
    }
    return 1;
}

int VideoProcessor::ConvertYuyvToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                       int bottomUp)
{
    if (src == nullptr || dst == nullptr)
        return 0;
    if (height <= 0 || width <= 0)
        return 1;
    const int pairs = width / 2;
    const auto& rows = ColorRows::Active();
    // A YUYV row carries its own chroma, so rows need no pairing and an odd last row is converted
    // too.
    for (int r = 0; r < height; ++r) {
        const int out = bottomUp ? height - 1 - r : r;
        rows.YuyvToRgb24(src + r * 2 * static_cast<ptrdiff_t>(width), dst + out * 3 * static_cast<ptrdiff_t>(width),
                         pairs);
    }
    return 1;
}

}  // namespace Tarn
