// Reference model of the colour conversions: the colour equations and every frame routine written out
// step by step, pixel by pixel, in plain double arithmetic. Slow on purpose; the library's kernels are
// compared with it. Leftover columns and rows of odd sizes are not written, as the library does.
#pragma once

#include <tarn/VideoProcessor.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace ConvertModel {

using Bytes = std::vector<unsigned char>;

// Opens the protected conversion routines to the tests and benchmarks.
struct Vp : Tarn::VideoProcessor {
    using VideoProcessor::ConvertI420ToRgb24;
    using VideoProcessor::ConvertI420ToYuyv;
    using VideoProcessor::ConvertRgb24ToI420;
    using VideoProcessor::ConvertRgb24ToRgb32;
    using VideoProcessor::ConvertRgb24ToYuyv;
    using VideoProcessor::ConvertRgb24ToYv12;
    using VideoProcessor::ConvertRgb32ToRgb24;
    using VideoProcessor::ConvertRgb32ToYuyv;
    using VideoProcessor::ConvertRgb32ToYv12;
    using VideoProcessor::ConvertYuyvToRgb24;
    using VideoProcessor::ConvertYuyvToYv12;
    using VideoProcessor::ConvertYv12ToRgb24;
    using VideoProcessor::ConvertYv12ToYuyv;
};

// Truncation toward zero, then clamping to 0..255.
inline unsigned char Byte(double x)
{
    // Truncation drops the fraction: 254.916 becomes 254 and -1.024 becomes -1, then 0. Clamping
    // has to come before the narrowing cast, or 278 would wrap to 22.
    int t = static_cast<int>(x);
    if (t < 0)
        t = 0;
    if (t > 255)
        t = 255;
    return static_cast<unsigned char>(t);
}

// The YUV to RGB equation; writes B, G, R.
inline void YuvToBgr(int Y, int U, int V, unsigned char* out)
{
    // Floating-point sums depend on their grouping. Reordering the terms can move a result that
    // lies next to a whole number across it, and truncation then changes the byte.
    const double yTerm = static_cast<double>(Y - 16) * 1.164;
    const double u = static_cast<double>(U - 128);
    const double v = static_cast<double>(V - 128);
    const double B = u * 2.018 + yTerm;
    const double G = (yTerm - v * 0.813) - u * 0.391;
    const double R = v * 1.596 + yTerm;
    out[0] = Byte(B);
    out[1] = Byte(G);
    out[2] = Byte(R);
}

// The weights add up to 0.859, so luma runs from 16 for black to 235 for white (0.859 * 255 + 16 =
// 235.045).
inline unsigned char Luma(int B, int G, int R) { return Byte(((0.504 * G + 0.257 * R) + 0.098 * B) + 16); }
// The blue weight equals the sum of the other two, so grey lands on 128. The extremes are 128 -
// 111.945 and 128 + 111.945, which give 16 and 239.
inline unsigned char Cb(int Ba, int Ga, int Ra) { return Byte((0.439 * Ba - (0.291 * Ga + 0.148 * Ra)) + 128); }
// Red is balanced the same way, 0.368 + 0.071 = 0.439. Pure blue gives 128 - 18.105 = 109.895,
// hence 109.
inline unsigned char Cr(int Ba, int Ga, int Ra) { return Byte(((0.439 * Ra - 0.368 * Ga) - 0.071 * Ba) + 128); }

// --- Frame routines -------------------------------------------------------------------------------

inline void PlanarToYuyv(const unsigned char* src, unsigned char* dst, int w, int h, bool firstIsU)
{
    const unsigned char* first = src + w * h;
    // The offset is a quarter of the luma size, not the plane's real size. For 7x5 it is 8,
    // although the plane holds 3 * 2 = 6 bytes, so two bytes are left between the planes.
    const unsigned char* second = first + (w * h) / 4;
    const unsigned char* U = firstIsU ? first : second;
    const unsigned char* V = firstIsU ? second : first;
    // An odd last row has no partner to share chroma with and is dropped: a height of 5 converts
    // rows 0 to 3.
    for (int r = 0; r < (h / 2) * 2; ++r)
        for (int j = 0; j < w / 2; ++j) {
            unsigned char* o = dst + r * 2 * w + 4 * j;
            o[0] = src[r * w + 2 * j];
            // Both rows of a pair read the same chroma row, so rows 2 and 3 use chroma row 1.
            o[1] = U[(r / 2) * (w / 2) + j];
            o[2] = src[r * w + 2 * j + 1];
            o[3] = V[(r / 2) * (w / 2) + j];
        }
}

inline void PlanarToRgb24(const unsigned char* src, unsigned char* dst, int w, int h, int bottomUp, bool firstIsU)
{
    const unsigned char* first = src + w * h;
    // The rounding differs from PlanarToYuyv: for 7x5 this gives 15 / 2 = 7 where that one gives
    // 8. The two formulas must not be merged, as each stands for its own routine.
    const unsigned char* second = first + ((w / 2) * h) / 2;
    const unsigned char* U = firstIsU ? first : second;
    const unsigned char* V = firstIsU ? second : first;
    for (int k = 0; k < h / 2; ++k)
        for (int j = 0; j < w / 2; ++j) {
            const int u = U[k * (w / 2) + j];
            const int v = V[k * (w / 2) + j];
            for (int dr = 0; dr < 2; ++dr)
                for (int dc = 0; dc < 2; ++dc) {
                    const int r = 2 * k + dr;
                    const int c = 2 * j + dc;
                    // With an odd height, the row left unwritten depends on the direction. For h =
                    // 5, rows 0 to 3 go to 4 to 1 when flipped, so row 0 stays untouched instead
                    // of row 4.
                    const int out = bottomUp ? h - 1 - r : r;
                    YuvToBgr(src[r * w + c], u, v, dst + out * 3 * w + 3 * c);
                }
        }
}

inline void YuyvToYv12(const unsigned char* src, unsigned char* dst, int w, int h)
{
    unsigned char* V = dst + w * h;
    unsigned char* U = V + (w * h) / 4;
    for (int r = 0; r < (h / 2) * 2; ++r)
        for (int j = 0; j < w / 2; ++j) {
            const unsigned char* p = src + r * 2 * w + 4 * j;
            dst[r * w + 2 * j] = p[0];
            dst[r * w + 2 * j + 1] = p[2];
            // Chroma is taken from the lower row of each pair and not averaged; the upper row's
            // chroma is discarded.
            if (r % 2 == 1) {
                U[(r / 2) * (w / 2) + j] = p[1];
                V[(r / 2) * (w / 2) + j] = p[3];
            }
        }
}

inline void YuyvToRgb24(const unsigned char* src, unsigned char* dst, int w, int h, int bottomUp)
{
    // Each YUYV row carries its own chroma, so an odd last row is converted here, unlike in the
    // planar routines.
    for (int r = 0; r < h; ++r) {
        const int out = bottomUp ? h - 1 - r : r;
        for (int j = 0; j < w / 2; ++j) {
            const unsigned char* p = src + r * 2 * w + 4 * j;
            YuvToBgr(p[0], p[1], p[3], dst + out * 3 * w + 6 * j);
            YuvToBgr(p[2], p[1], p[3], dst + out * 3 * w + 6 * j + 3);
        }
    }
}

// RGB24 (bpp 3) or RGB32 (bpp 4) to YUYV; strides -1 select packed rows.
inline void RgbToYuyv(const unsigned char* src, unsigned char* dst, int w, int h, int bpp, int srcStride,
                      int dstStride)
{
    // Because -1 is the marker for packed rows, it cannot be used as a real stride. Other negative
    // strides walk upwards from src.
    const std::ptrdiff_t ss = srcStride == -1 ? bpp * w : srcStride;
    const std::ptrdiff_t ds = dstStride == -1 ? 2 * w : dstStride;
    for (int r = 0; r < h; ++r)
        for (int j = 0; j < w / 2; ++j) {
            const unsigned char* a = src + r * ss + 2 * j * bpp;
            const unsigned char* b = a + bpp;
            unsigned char* o = dst + r * ds + 4 * j;
            // The averages are cut to whole numbers before the chroma equations see them: 0 and
            // 255 give 127. Averaging in double would change some bytes.
            const int Ba = (a[0] + b[0]) / 2;
            const int Ga = (a[1] + b[1]) / 2;
            const int Ra = (a[2] + b[2]) / 2;
            o[0] = Luma(a[0], a[1], a[2]);
            o[1] = Cb(Ba, Ga, Ra);
            o[2] = Luma(b[0], b[1], b[2]);
            o[3] = Cr(Ba, Ga, Ra);
        }
}

inline void RgbTo420(const unsigned char* src, unsigned char* dst, int w, int h, int bpp, bool firstIsU,
                     const tagSIZE* dstSize, int srcStride, int dstStride)
{
    const std::ptrdiff_t ss = srcStride == -1 ? bpp * w : srcStride;
    const std::ptrdiff_t ds = dstStride == -1 ? w : dstStride;
    // Just the height of dstSize counts. It moves the chroma planes down without changing how many
    // rows are converted.
    const std::ptrdiff_t planeHeight = dstSize != nullptr ? dstSize->cy : h;
    unsigned char* first = dst + planeHeight * ds;
    unsigned char* second = first + (planeHeight >> 1) * (ds >> 1);
    unsigned char* U = firstIsU ? first : second;
    unsigned char* V = firstIsU ? second : first;
    for (int k = 0; k < h / 2; ++k)
        for (int j = 0; j < w / 2; ++j) {
            const unsigned char* px[4];
            int sums[3] = {0, 0, 0};
            for (int i = 0; i < 4; ++i) {
                // The index runs top left, top right, bottom left, bottom right, so i = 2 is row
                // 2k + 1, column 2j.
                const int r = 2 * k + i / 2;
                const int c = 2 * j + i % 2;
                px[i] = src + r * ss + c * bpp;
                dst[r * ds + c] = Luma(px[i][0], px[i][1], px[i][2]);
                for (int ch = 0; ch < 3; ++ch)
                    sums[ch] += px[i][ch];
            }
            // The four-pixel average is truncated before the equation, so a sum of 1019 gives 254.
            U[k * (ds >> 1) + j] = Cb(sums[0] / 4, sums[1] / 4, sums[2] / 4);
            V[k * (ds >> 1) + j] = Cr(sums[0] / 4, sums[1] / 4, sums[2] / 4);
        }
}

inline void RgbToRgb(const unsigned char* src, unsigned char* dst, int w, int h, int srcBpp, int dstBpp)
{
    // No pairing is needed, so odd sizes are copied in full. The fourth byte of RGB32 is skipped
    // when reading and left as it was when writing.
    for (int i = 0; i < w * h; ++i)
        for (int ch = 0; ch < 3; ++ch)
            dst[i * dstBpp + ch] = src[i * srcBpp + ch];
}

// --- Buffers with guard bytes -----------------------------------------------------------------------

constexpr std::size_t Guard = 64;
// Frame and guards start with the same value, so a byte that neither the routine nor the model
// writes compares as equal.
constexpr unsigned char Canary = 0xA5;

// A buffer of `size` bytes between two guard zones; data() points at the first byte of the frame.
class Guarded {
public:
    // A size of 12 allocates 140 bytes. Even a size of 0 gives a valid data pointer, because the
    // guard zones remain.
    explicit Guarded(std::size_t size, unsigned char fill = Canary) : bytes_(size + 2 * Guard, fill), size_(size) {}
    unsigned char* data() { return bytes_.data() + Guard; }
    const unsigned char* data() const { return bytes_.data() + Guard; }
    std::size_t size() const { return size_; }
    const Bytes& all() const { return bytes_; }
    Bytes& all() { return bytes_; }

private:
    Bytes bytes_;
    std::size_t size_;
};

inline void FillRandom(Guarded& buffer, std::uint32_t seed)
{
    // The guard zones keep their fill, and the same seed and size give the same contents again.
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer.data()[i] = static_cast<unsigned char>(rng());
}

}  // namespace ConvertModel
