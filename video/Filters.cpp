// Filters and picture adjustments over 24-bit RGB pictures.
//
// Filtering uses packed rows of 3 x width bytes; the brightness and contrast adjustments work on the
// padded bitmap rows (stride 3 x width rounded up to 4 bytes), padding bytes included.
#include <tarn/VideoProcessor.h>

#include "video/FilterRows.h"
#include "video/FrameLayout.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace Tarn {
namespace {

// Stride times rows, so a 5 x 2 picture gives 16 x 2 = 32 bytes. Callers reject negative sizes
// first, because the cast would turn one into a huge count.
std::size_t BitmapBytes(int width, int height) {
    return FrameLayout::BitmapStride(static_cast<std::size_t>(width)) * static_cast<std::size_t>(height);
}

}  // namespace

// Only pixels with all eight neighbours are computed. The outer rows and the first and last pixel
// of each row are not written, so a separate destination keeps its old border, and a picture under
// 3 pixels either way returns 1 untouched.
int VideoProcessor::Filtering(unsigned char* src, unsigned char* dst, int width, int height, const int* kernel,
                              int kernelWidth, int kernelHeight) {
    if (src == nullptr || dst == nullptr || kernel == nullptr) return 0;
    if (width < 0 || height < 0 || kernelWidth < 0 || kernelHeight < 0) return 0;
    if (height < 3 || width < 3) return 1;

    const FilterRows::Plan plan = FilterRows::MakePlan(kernel);
    const Cpu::Level level = Cpu::Active();
    const auto rowBytes = static_cast<std::size_t>(FrameLayout::PackedStride(width, 3));
    const std::size_t rows = static_cast<std::size_t>(height);

    // This path reads source rows after earlier output rows are written, so two different buffers
    // must not overlap.
    if (src != dst) {
        for (std::size_t y = 1; y + 1 < rows; ++y) {
            const unsigned char* own = src + y * rowBytes;
            FilterRows::FilterRow(own - rowBytes, own, own + rowBytes, dst + y * rowBytes, rowBytes, kernel, plan,
                                  level);
        }
        return 1;
    }

    // In place: the result is that of a separate destination. Row y is written only after the source
    // rows y - 1 and y are saved, and the row below is still the source.
    std::unique_ptr<unsigned char[]> saved(new (std::nothrow) unsigned char[2 * rowBytes]);
    // Nothing has been written yet, so a failed allocation leaves the picture as it was.
    if (!saved) return 0;
    unsigned char* above = saved.get();
    unsigned char* own = saved.get() + rowBytes;
    std::memcpy(above, src, rowBytes);
    for (std::size_t y = 1; y + 1 < rows; ++y) {
        unsigned char* row = src + y * rowBytes;
        // The row is copied first because FilterRow writes into it while its neighbours' original
        // bytes are still needed.
        std::memcpy(own, row, rowBytes);
        FilterRows::FilterRow(above, own, row + rowBytes, row, rowBytes, kernel, plan, level);
        // The saved original of row y becomes the row above y + 1, and the older buffer is reused
        // for the next copy.
        std::swap(above, own);
    }
    return 1;
}

// The offset moves in steps of two: level 0 gives -255, 127 gives -1, 128 gives +1 and 255 gives
// +255, so no level gives exactly zero.
int VideoProcessor::AdjBrightness(unsigned char* src, unsigned char* dst, int width, int height, int level) {
    if (src == nullptr || dst == nullptr || width < 0 || height < 0) return 0;
    long long offset = 2LL * level - 255;
    offset = offset < -255 ? -255 : (offset > 255 ? 255 : offset);  // beyond +-255 every byte saturates
    FilterRows::For(Cpu::Active()).AddOffset(src, dst, BitmapBytes(width, height), static_cast<int>(offset));
    return 1;
}

int VideoProcessor::AdjBrightness(unsigned char* data, int width, int height, int level) {
    if (data == nullptr || width < 0 || height < 0) return 0;
    return AdjBrightness(data, data, width, height, level);
}

// Unlike the brightness offset, the contrast value is passed on unclamped, since the kernel
// accepts any value.
int VideoProcessor::AdjContrast(unsigned char* src, unsigned char* dst, int width, int height, int level) {
    if (src == nullptr || dst == nullptr || width < 0 || height < 0) return 0;
    FilterRows::For(Cpu::Active()).Contrast(src, dst, BitmapBytes(width, height), 2LL * level - 255);
    return 1;
}

int VideoProcessor::AdjContrast(unsigned char* data, int width, int height, int level) {
    if (data == nullptr || width < 0 || height < 0) return 0;
    return AdjContrast(data, data, width, height, level);
}

// The level indexes the kernel table, hence the 0..5 check. Going through Filtering, rows are
// taken as 3 x width bytes, which equals the bitmap stride of the brightness and contrast calls
// only when width is a multiple of 4.
int VideoProcessor::AdjSharpness(unsigned char* src, unsigned char* dst, int width, int height, int level) {
    if (src == nullptr || dst == nullptr || width < 0 || height < 0) return 0;
    if (level < 0 || level > 5) return 0;
    return Filtering(src, dst, width, height, SharpeningKernels[level], 3, 3);
}

int VideoProcessor::AdjSmoothing(unsigned char* src, unsigned char* dst, int width, int height, int level) {
    if (src == nullptr || dst == nullptr || width < 0 || height < 0) return 0;
    if (level < 0 || level > 5) return 0;
    return Filtering(src, dst, width, height, SmoothingKernels[level], 3, 3);
}

// For any other kind, 4 and 6 included, the result is 0 and the three outputs keep their values.
int VideoProcessor::GetVideoAdjValueRange(unsigned short kind, int& minValue, int& maxValue, int& defaultValue) {
    switch (kind) {
    case 1:
    case 2:
    case 3:
        minValue = 0;
        maxValue = 255;
        defaultValue = 128;
        return 1;
    case 5:
    case 7:
        minValue = 0;
        maxValue = 5;
        defaultValue = 0;
        return 1;
    default: return 0;
    }
}

}  // namespace Tarn
