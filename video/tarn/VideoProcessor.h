/// @file
/// Routines over raw, uncompressed video frames in caller-owned memory.
#pragma once

#include <tarn/Config.h>
#include <tarn/WinTypes.h>

#include <list>

namespace Tarn {

/** @name Colour-space codes
 *  The upper half names the family (0x10 YUV, 0x20 RGB), the lower the layout.
 */
///@{
constexpr unsigned int ColorSpaceI420 = 0x100002;      ///< Planar 4:2:0: Y, U, V planes.
constexpr unsigned int ColorSpaceYv12 = 0x100003;      ///< Planar 4:2:0: Y, V, U planes.
constexpr unsigned int ColorSpaceYuyv = 0x100004;      ///< Packed 4:2:2: Y0 U Y1 V per pixel pair.
constexpr unsigned int ColorSpaceYuv16 = 0x100005;     ///< Packed YUV, 2 bytes per pixel (row size only).
constexpr unsigned int ColorSpaceRgb16 = 0x200002;     ///< RGB, 2 bytes per pixel (row size only).
constexpr unsigned int ColorSpaceRgb16Alt = 0x200003;  ///< RGB, 2 bytes per pixel (row size only).
constexpr unsigned int ColorSpaceRgb24 = 0x200004;     ///< Bytes B G R per pixel.
constexpr unsigned int ColorSpaceRgb32 = 0x200005;     ///< Bytes B G R X per pixel; X is ignored.
///@}

/// A frame size in pixels.
struct VideoRes {
    int Width;   ///< Width in pixels.
    int Height;  ///< Height in pixels.
};

#pragma pack(push, 1)
/// Description of a raw video frame (packed, 32 bytes); the library reads only the named fields.
struct VideoRawDesc {
    unsigned char Reserved0;      ///< Not read.
    unsigned char Kind;           ///< Description kind; 1 for a raw frame.
    unsigned char SubKind;        ///< Description sub-kind; 4 for an interlaced frame.
    int Width;                    ///< Width in pixels.
    int Height;                   ///< Height in pixels.
    unsigned char Reserved1[17];  ///< Not read.
    unsigned int ColorSpace;      ///< Colour-space code of the frame data (ColorSpaceI420, ...).
};
#pragma pack(pop)
static_assert(sizeof(VideoRawDesc) == 32);

/// Static routines over raw frames; every one but GetInstalledCodecList returns 1 on success and 0
/// on failure. Frames of the conversions have packed rows, top row first, and even sizes.
///
/// Common rules: buffers belong to the caller, and no routine is told or checks their sizes; the
/// caller provides the whole frame each routine's layout describes. A null pointer, and a negative
/// size where it would give a negative copy length, make a routine return 0 without touching
/// anything; a size of 0 writes nothing. With odd sizes the leftover column or row is left
/// unwritten and nothing outside the frame is read or written. No routine allocates or keeps
/// state: all are re-entrant, but a buffer one call writes must not be used by another call at
/// the same time.
///
/// YUV to RGB uses BT.601 studio-range equations with three-decimal coefficients in IEEE double
/// arithmetic, results truncated and clamped to 0..255 (so Y 235 with neutral chroma gives 254);
/// RGB to YUV likewise, chroma from the integer averages of the pixels a sample covers.
class TARN_API VideoProcessor {
public:
    // --- Conversion dispatch -------------------------------------------------------------------
    /// Converts one frame of res.Width x res.Height pixels between colour spaces. Pairs: I420 and
    /// YV12 to YUYV and RGB24; YUYV to YV12 and RGB24; RGB24 to I420, YV12, YUYV and RGB32; RGB32
    /// to YV12, YUYV and RGB24 (RGB results top-down). Every other pair, equal codes and unknown
    /// codes included, returns 0 and leaves dst as it was.
    /// @param src            the source frame
    /// @param srcColorSpace  its colour-space code
    /// @param res            the frame size in pixels (even)
    /// @param dst            receives the converted frame
    /// @param dstColorSpace  the wanted colour-space code
    static int Convert(const unsigned char* src, unsigned int srcColorSpace, const VideoRes& res,
                       unsigned char* dst, unsigned int dstColorSpace);

    // --- Geometry and composition --------------------------------------------------------------
    /// Not supported: returns 0 and reads and writes nothing.
    static int Scale(const unsigned char* src, unsigned int colorSpace, const VideoRes& srcRes,
                     unsigned char* dst, const VideoRes& dstRes);
    /// Exchanges the first and third byte of every pixel, in place. On RGB24 bitmap rows padded to
    /// 4 bytes (stride (3 x width + 3) & ~3), padding untouched.
    /// @param data        height rows of the stride
    /// @param colorSpace  ColorSpaceRgb24 (any other code: 0)
    /// @param width, height  size in pixels
    static int RgbToBgr(unsigned char* data, unsigned int colorSpace, int width, int height);
    /// Turns the image upside down, in place (whole padded rows exchanged); rows as RgbToBgr.
    static int FlipImage(unsigned char* data, unsigned int colorSpace, int width, int height);
    /// Mirrors the image left to right, in place (padding untouched); rows as RgbToBgr.
    static int FlopImage(unsigned char* data, unsigned int colorSpace, int width, int height);
    /// Copies three separate planes into one planar frame: width x height bytes of yPlane, then a
    /// quarter of that from secondPlane and from thirdPlane (for YV12: V, then U).
    static int CompositeYv12(const unsigned char* yPlane, const unsigned char* secondPlane,
                             const unsigned char* thirdPlane, unsigned char* dst, int width, int height);
    /// Doubles the height of a frame by writing every row twice (half D1 to D1). Planar codes (I420,
    /// YV12) double each plane's rows; packed codes (YUYV, the 2-byte codes, RGB24, RGB32) their
    /// rows. dst holds 2 x res.Height rows. 0 for another code, or a width of 0 with a packed code.
    static int ScaleUpHD1ToD1(const unsigned char* src, unsigned int colorSpace, const VideoRes& res,
                              unsigned char* dst);
    /// Weaves the two fields of an interlaced frame, stored one after the other in src, into dst
    /// (the first field's lines to the even rows, the second's to the odd rows).
    /// @param src       both fields
    /// @param dataSize  not read
    /// @param desc      the frame: Kind 1 and SubKind 4, or 0; a ColorSpace other than YUYV
    ///                  returns 1 and writes nothing
    /// @param dst       receives desc.Height rows of 2 x desc.Width bytes
    static int CompositeInterlacedImage(const unsigned char* src, unsigned long long dataSize,
                                        const VideoRawDesc& desc, unsigned char* dst);

    // --- Filters and picture adjustments -------------------------------------------------------
    /// 3x3 convolution over packed RGB24 rows (3 x width bytes), each byte separately: the sum of
    /// the products, divided (truncating) by the sum of the kernel unless that is 0 or 1, clamped
    /// to 0..255. Only interior pixels of dst are written; below 3x3 nothing is written (still 1).
    /// @param src, dst  source and destination, distinct buffers of the same size
    /// @param width, height  size in pixels
    /// @param kernel    nine entries, row-major (entries 0 to 2 weigh the row above)
    /// @param kernelWidth, kernelHeight  not negative; otherwise not used (the kernel is 3x3)
    static int Filtering(unsigned char* src, unsigned char* dst, int width, int height, const int* kernel,
                         int kernelWidth, int kernelHeight);
    /// Adds 2 x level - 255 to every byte, clamped to 0..255 (level 0 to 255, 128 adds 1).
    /// Over RGB24 bitmap rows padded to 4 bytes, padding included; src and dst may be the same.
    static int AdjBrightness(unsigned char* src, unsigned char* dst, int width, int height, int level);
    /// AdjBrightness in place.
    static int AdjBrightness(unsigned char* data, int width, int height, int level);
    /// Moves every byte away from 128 (level above 128) or towards it (below, never past it); level
    /// 0 to 255, 128 changes nothing. Rows as AdjBrightness.
    static int AdjContrast(unsigned char* src, unsigned char* dst, int width, int height, int level);
    /// AdjContrast in place.
    static int AdjContrast(unsigned char* data, int width, int height, int level);
    /// Sharpens by Filtering with SharpeningKernels[level]; level 0 to 5, else 0.
    static int AdjSharpness(unsigned char* src, unsigned char* dst, int width, int height, int level);
    /// Smooths by Filtering with SmoothingKernels[level]; level 0 to 5, else 0.
    static int AdjSmoothing(unsigned char* src, unsigned char* dst, int width, int height, int level);
    /// The level range of an adjustment kind: 1, 2, 3 (0 to 255, default 128) and 5, 7 (0 to 5,
    /// default 0). 1 for a known kind; 0 for any other, the references untouched.
    static int GetVideoAdjValueRange(unsigned short kind, int& minValue, int& maxValue, int& defaultValue);

    /// The smoothing kernels of AdjSmoothing, by level.
    static constexpr int SmoothingKernels[6][9] = {
        {0, 1, 0, 1, 3, 1, 0, 1, 0}, {0, 1, 0, 1, 2, 1, 0, 1, 0}, {0, 1, 0, 1, 1, 1, 0, 1, 0},
        {1, 1, 1, 1, 3, 1, 1, 1, 1}, {1, 1, 1, 1, 2, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1},
    };
    /// The sharpening kernels of AdjSharpness, by level.
    static constexpr int SharpeningKernels[6][9] = {
        {0, -1, 0, -1, 7, -1, 0, -1, 0},     {0, -1, 0, -1, 6, -1, 0, -1, 0},
        {0, -1, 0, -1, 5, -1, 0, -1, 0},     {-1, -1, -1, -1, 11, -1, -1, -1, -1},
        {-1, -1, -1, -1, 10, -1, -1, -1, -1}, {-1, -1, -1, -1, 9, -1, -1, -1, -1},
    };

    // --- Installed codecs ----------------------------------------------------------------------
    /// Appends the handler code of every installed video codec, in enumeration order; the list is
    /// not cleared first. A code is four characters, the first in the lowest byte. On POSIX the
    /// installed codecs are the video decoders and encoders of the system's FFmpeg.
    /// @param codecs  the caller's list; must not be used by another thread during the call
    static void GetInstalledCodecList(std::list<unsigned int>& codecs);

protected:
    // --- YUV sources ---------------------------------------------------------------------------
    /// YV12 to YUYV; rows 2k and 2k+1 share chroma row k.
    static int ConvertYv12ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height);
    /// I420 to YUYV.
    static int ConvertI420ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height);
    /// YV12 to RGB24.
    /// @param src       the YV12 frame
    /// @param dst       receives height rows of 3 x width bytes
    /// @param width, height  size in pixels (even)
    /// @param bottomUp  non-zero: frame row r goes to destination row height - 1 - r (a bitmap's
    ///                  row order)
    static int ConvertYv12ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                  int bottomUp);
    /// I420 to RGB24; bottomUp as ConvertYv12ToRgb24.
    static int ConvertI420ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                  int bottomUp);
    /// YUYV to YV12; the chroma of the output comes from the odd source rows (nothing averaged).
    static int ConvertYuyvToYv12(const unsigned char* src, unsigned char* dst, int width, int height);
    /// YUYV to RGB24; bottomUp as ConvertYv12ToRgb24.
    static int ConvertYuyvToRgb24(const unsigned char* src, unsigned char* dst, int width, int height,
                                  int bottomUp);

    // --- RGB sources (strides: -1 selects packed rows) ---------------------------------------
    /// RGB24 to YUYV, packed rows.
    static int ConvertRgb24ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height);
    /// RGB32 to YUYV.
    /// @param src, dst  the RGB32 frame and the YUYV frame
    /// @param width, height  size in pixels (even)
    /// @param srcStride, dstStride  bytes from one row's start to the next; -1 for packed rows
    static int ConvertRgb32ToYuyv(const unsigned char* src, unsigned char* dst, int width, int height,
                                  int srcStride, int dstStride);
    /// RGB24 to YV12.
    /// @param src, dst  the RGB24 frame and the YV12 frame
    /// @param width, height  size in pixels (even)
    /// @param srcSize   not read
    /// @param dstSize   null, or its cy is the height in rows of the destination Y plane (which
    ///                  places the chroma planes); its cx is not read
    /// @param srcStride, dstStride  bytes from one row's start to the next (dstStride: of the Y
    ///                  plane; chroma rows are half of it apart); -1 for packed rows
    static int ConvertRgb24ToYv12(const unsigned char* src, unsigned char* dst, int width, int height,
                                  const tagSIZE* srcSize, const tagSIZE* dstSize, int srcStride, int dstStride);
    /// RGB24 to I420; the other parameters as ConvertRgb24ToYv12.
    static int ConvertRgb24ToI420(const unsigned char* src, unsigned char* dst, int width, int height,
                                  const tagSIZE* srcSize, const tagSIZE* dstSize, int srcStride, int dstStride);
    /// RGB32 to YV12; the other parameters as ConvertRgb24ToYv12.
    static int ConvertRgb32ToYv12(const unsigned char* src, unsigned char* dst, int width, int height,
                                  const tagSIZE* srcSize, const tagSIZE* dstSize, int srcStride, int dstStride);
    /// RGB24 to RGB32; the fourth byte of each destination pixel keeps what it held.
    static int ConvertRgb24ToRgb32(const unsigned char* src, unsigned char* dst, int width, int height);
    /// RGB32 to RGB24; the fourth byte of each source pixel is dropped.
    static int ConvertRgb32ToRgb24(const unsigned char* src, unsigned char* dst, int width, int height);
};

}  // namespace Tarn
