// Routines over raw, uncompressed video frames in caller-owned memory.
#pragma once

#include <tarn/Config.h>
#include <tarn/WinTypes.h>

#include <list>

namespace Tarn {

// Colour-space codes: the upper half names the family (0x10 YUV, 0x20 RGB), the lower the layout.
constexpr unsigned int ColorSpaceI420 = 0x100002;      // planar 4:2:0: Y, U, V
constexpr unsigned int ColorSpaceYv12 = 0x100003;      // planar 4:2:0: Y, V, U
constexpr unsigned int ColorSpaceYuyv = 0x100004;      // packed 4:2:2: Y0 U Y1 V
constexpr unsigned int ColorSpaceYuv16 = 0x100005;     // packed YUV, 2 bytes per pixel
constexpr unsigned int ColorSpaceRgb16 = 0x200002;     // RGB, 2 bytes per pixel
constexpr unsigned int ColorSpaceRgb16Alt = 0x200003;  // RGB, 2 bytes per pixel
constexpr unsigned int ColorSpaceRgb24 = 0x200004;     // B G R
constexpr unsigned int ColorSpaceRgb32 = 0x200005;     // B G R X

struct VideoRes {
    int Width;
    int Height;
};

#pragma pack(push, 1)
// Description of a raw video frame; the library reads only the named fields.
struct VideoRawDesc {
    unsigned char Reserved0;
    unsigned char Kind;
    unsigned char SubKind;
    int Width;
    int Height;
    unsigned char Reserved1[17];
    unsigned int ColorSpace;
};
#pragma pack(pop)
static_assert(sizeof(VideoRawDesc) == 32);

// Static routines; every one but GetInstalledCodecList returns 1 on success and 0 on failure.
// Frames of the conversions have packed rows, top row first, and even sizes.
class TARN_API VideoProcessor {
public:
    // --- Conversion dispatch -------------------------------------------------------------------
    static int Convert(const unsigned char* src, unsigned int srcColorSpace, const VideoRes& res,
                       unsigned char* dst, unsigned int dstColorSpace);

    // --- Geometry and composition --------------------------------------------------------------
    static int Scale(const unsigned char* src, unsigned int colorSpace, const VideoRes& srcRes,
                     unsigned char* dst, const VideoRes& dstRes);
    // In place on RGB24 bitmap rows padded to 4 bytes.
    static int RgbToBgr(unsigned char* data, unsigned int colorSpace, int width, int height);
    static int FlipImage(unsigned char* data, unsigned int colorSpace, int width, int height);
    static int FlopImage(unsigned char* data, unsigned int colorSpace, int width, int height);
    static int CompositeYv12(const unsigned char* yPlane, const unsigned char* secondPlane,
                             const unsigned char* thirdPlane, unsigned char* dst, int width, int height);
    static int ScaleUpHD1ToD1(const unsigned char* src, unsigned int colorSpace, const VideoRes& res,
                              unsigned char* dst);
    static int CompositeInterlacedImage(const unsigned char* src, unsigned long long dataSize,
                                        const VideoRawDesc& desc, unsigned char* dst);

    // --- Filters and picture adjustments -------------------------------------------------------
    // 3x3 convolution over packed RGB24 rows; kernel is nine entries, row-major.
    static int Filtering(unsigned char* src, unsigned char* dst, int width, int height, const int* kernel,
                         int kernelWidth, int kernelHeight);
    // Over RGB24 bitmap rows padded to 4 bytes, padding included.
    static int AdjBrightness(unsigned char* src, unsigned char* dst, int width, int height, int level);
    static int AdjBrightness(unsigned char* data, int width, int height, int level);
    static int AdjContrast(unsigned char* src, unsigned char* dst, int width, int height, int level);
    static int AdjContrast(unsigned char* data, int width, int height, int level);
    // Level 0 to 5, through Filtering with the built-in kernels.
    static int AdjSharpness(unsigned char* src, unsigned char* dst, int width, int height, int level);
    static int AdjSmoothing(unsigned char* src, unsigned char* dst, int width, int height, int level);
    static int GetVideoAdjValueRange(unsigned short kind, int& minValue, int& maxValue, int& defaultValue);

    static constexpr int SmoothingKernels[6][9] = {
        {0, 1, 0, 1, 3, 1, 0, 1, 0}, {0, 1, 0, 1, 2, 1, 0, 1, 0}, {0, 1, 0, 1, 1, 1, 0, 1, 0},
        {1, 1, 1, 1, 3, 1, 1, 1, 1}, {1, 1, 1, 1, 2, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1},
    };
    static constexpr int SharpeningKernels[6][9] = {
        {0, -1, 0, -1, 7, -1, 0, -1, 0},     {0, -1, 0, -1, 6, -1, 0, -1, 0},
        {0, -1, 0, -1, 5, -1, 0, -1, 0},     {-1, -1, -1, -1, 11, -1, -1, -1, -1},
        {-1, -1, -1, -1, 10, -1, -1, -1, -1}, {-1, -1, -1, -1, 9, -1, -1, -1, -1},
    };

    // --- Installed codecs ----------------------------------------------------------------------
    // Appends the handler code of every installed video codec, in enumeration order.
    static void GetInstalledCodecList(std::list<unsigned int>& codecs);

protected:
    // --- YUV sources ---------------------------------------------------------------------------
    static int ConvertYv12ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height);
    static int ConvertI420ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height);
    static int ConvertYv12ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                  int bottomUp);
    static int ConvertI420ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                  int bottomUp);
    static int ConvertYuyvToYv12(const unsigned char* src, unsigned char* dst, int width, int height);
    static int ConvertYuyvToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                  int bottomUp);

    // --- RGB sources (strides: -1 selects packed rows) ---------------------------------------
    static int ConvertRgb24ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height);
    static int ConvertRgb32ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height,
                                  int srcStride, int dstStride);
    static int ConvertRgb24ToYv12(const unsigned char* src, unsigned char* dst, int width, int height,
                                  const tagSIZE* srcSize, const tagSIZE* dstSize, int srcStride, int dstStride);
    static int ConvertRgb24ToI420(const unsigned char* src, unsigned char* dst, int width, int height,
                                  const tagSIZE* srcSize, const tagSIZE* dstSize, int srcStride, int dstStride);
    static int ConvertRgb32ToYv12(const unsigned char* src, unsigned char* dst, int width, int height,
                                  const tagSIZE* srcSize, const tagSIZE* dstSize, int srcStride, int dstStride);
    static int ConvertRgb24ToRgb32(const unsigned char* src, unsigned char* dst, int width, int height);
    static int ConvertRgb32ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height);
};

}  // namespace Tarn
