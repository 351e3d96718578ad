// The conversion dispatcher.
#include <tarn/VideoProcessor.h>

namespace Tarn {

// Returns 0 for a null buffer or for a pair of colour spaces with no branch here, otherwise
// whatever the chosen converter returns. The switch goes by source and the inner tests by
// destination. Equal source and destination spaces have no branch either, so they give 0 and not a
// copy.
int VideoProcessor::Convert(const unsigned char* src, unsigned int srcColorSpace, const VideoRes& res,
                            unsigned char* dst, unsigned int dstColorSpace) {
    if (src == nullptr || dst == nullptr) return 0;
    const int w = res.Width;
    const int h = res.Height;
    switch (srcColorSpace) {
    case ColorSpaceI420:
        if (dstColorSpace == ColorSpaceYuyv) return ConvertI420ToYuyv(src, dst, w, h);
        // The trailing 0 is bottomUp, so source row 0 lands in destination row 0.
        if (dstColorSpace == ColorSpaceRgb24) return ConvertI420ToRgb24(src, dst, w, h, 0);
        return 0;
    case ColorSpaceYv12:
        if (dstColorSpace == ColorSpaceYuyv) return ConvertYv12ToYuyv(src, dst, w, h);
        if (dstColorSpace == ColorSpaceRgb24) return ConvertYv12ToRgb24(src, dst, w, h, 0);
        return 0;
    case ColorSpaceYuyv:
        if (dstColorSpace == ColorSpaceYv12) return ConvertYuyvToYv12(src, dst, w, h);
        if (dstColorSpace == ColorSpaceRgb24) return ConvertYuyvToRgb24(src, dst, w, h, 0);
        return 0;
    case ColorSpaceRgb24:
        // The null sizes and the strides of -1 select the defaults of RgbTo420: packed source
        // rows, luma rows w bytes apart and planes h rows high.
        if (dstColorSpace == ColorSpaceI420) return ConvertRgb24ToI420(src, dst, w, h, nullptr, nullptr, -1, -1);
        if (dstColorSpace == ColorSpaceYv12) return ConvertRgb24ToYv12(src, dst, w, h, nullptr, nullptr, -1, -1);
        if (dstColorSpace == ColorSpaceYuyv) return ConvertRgb24ToYuyv(src, dst, w, h);
        if (dstColorSpace == ColorSpaceRgb32) return ConvertRgb24ToRgb32(src, dst, w, h);
        return 0;
    case ColorSpaceRgb32:
        if (dstColorSpace == ColorSpaceYv12) return ConvertRgb32ToYv12(src, dst, w, h, nullptr, nullptr, -1, -1);
        if (dstColorSpace == ColorSpaceYuyv) return ConvertRgb32ToYuyv(src, dst, w, h, -1, -1);
        if (dstColorSpace == ColorSpaceRgb24) return ConvertRgb32ToRgb24(src, dst, w, h);
        return 0;
    default: return 0;
    }
}

}  // namespace Tarn
