#include <tarn/Bitmap.h>
#include <tarn/File.h>
#include <tarn/Gdi.h>
#include <tarn/Image.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include "platform/Imaging.h"
#include "platform/LittleEndian.h"
#include "video/FrameLayout.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace Tarn {
namespace {

// The frame conversions the raw-frame loader uses.
struct FrameConverter : VideoProcessor {
    using VideoProcessor::ConvertI420ToRgb24;
    using VideoProcessor::ConvertRgb32ToRgb24;
    using VideoProcessor::ConvertYuyvToRgb24;
    using VideoProcessor::ConvertYv12ToRgb24;
};

// The imaging layer (GDI+ on Windows) starts on the first image call that needs it, once, and then
// stays up until the process ends. It is never started or shut down by the library's static
// construction or destruction: those run inside DllMain, where GDI+ must not be called. A
// shutdown before unloading would be safe only once no image object of any host remained, which
// the library cannot know; the layer keeps its own code loaded instead (platform/windows). A
// failed start is tried again by the next call.
std::mutex imagingLock;  // constant-initialised: no code runs for it at load or unload
std::atomic<bool> imagingStarted{false};

bool StartImaging() {
    if (imagingStarted.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> hold(imagingLock);
    if (imagingStarted.load(std::memory_order_relaxed)) return true;
    std::uintptr_t token = 0;
    if (Imaging::Startup(token) != Imaging::Ok) return false;
    imagingStarted.store(true, std::memory_order_release);
    return true;
}

// Relies on the five codes being consecutive, 2 to 6, so 1 and 7 are refused. A new code must
// extend this range and get a case in MimeType.
bool IsFormat(unsigned char format) { return format >= ImageFormatBmp && format <= ImageFormatGif; }

// SaveToFile compares this text with the type each encoder reports, so the spelling has to match
// the library's own.
const wchar_t* MimeType(unsigned char format) {
    switch (format) {
        case ImageFormatBmp: return L"image/bmp";
        case ImageFormatJpeg: return L"image/jpeg";
        case ImageFormatPng: return L"image/png";
        case ImageFormatTiff: return L"image/tiff";
        case ImageFormatGif: return L"image/gif";
        default: return L"";
    }
}

// Bytes a raw frame of the colour space needs; 0 for a colour space the loader does not take.
std::uint64_t FrameSize(unsigned int colorSpace, std::uint64_t width, std::uint64_t height) {
    switch (colorSpace) {
        case ColorSpaceI420:
        case ColorSpaceYv12:
        case ColorSpaceYuyv:
        case ColorSpaceRgb32: {
            std::size_t bytes = 0;
            return FrameLayout::FrameBytes(colorSpace, width, height, bytes) ? bytes : 0;
        }
        case ColorSpaceRgb24: return 1;  // a shorter frame fills what it has
        default: return 0;
    }
}

// Converts the frame into packed top-down RGB24 rows at pixels.
bool ConvertFrame(const unsigned char* data, std::size_t size, const VideoRawDesc& desc, unsigned char* pixels) {
    const int w = desc.Width;
    const int h = desc.Height;
    switch (desc.ColorSpace) {
        case ColorSpaceRgb24: {
            const std::size_t frame = static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(h);
            // Copies the smaller of the two lengths. With a 4 x 2 frame (24 bytes) and 10 bytes of
            // data, bytes 10 to 23 keep what the caller put there, which is why LoadFromRawFrame
            // clears the buffer first.
            std::memcpy(pixels, data, size < frame ? size : frame);
            return true;
        }
        case ColorSpaceI420: return FrameConverter::ConvertI420ToRgb24(data, pixels, w, h, 0) != 0;
        case ColorSpaceYv12: return FrameConverter::ConvertYv12ToRgb24(data, pixels, w, h, 0) != 0;
        case ColorSpaceYuyv: return FrameConverter::ConvertYuyvToRgb24(data, pixels, w, h, 0) != 0;
        case ColorSpaceRgb32: return FrameConverter::ConvertRgb32ToRgb24(data, pixels, w, h) != 0;
        default: return false;
    }
}

// Moves packed rows of rowBytes apart to the padded stride, last row first so that no row is
// overwritten before it moves; the padding becomes zero.
void PadRows(unsigned char* pixels, std::size_t rowBytes, std::size_t stride, int height) {
    if (rowBytes == stride) return;
    // For 3 x 2 pixels in 24 bits, rowBytes is 9 and stride 12: row 1 moves from offset 9 to 12,
    // then row 0 stays and bytes 9 to 11 are cleared. Starting with row 0 would clear the first
    // pixel of row 1. The ranges may overlap, hence memmove.
    for (int y = height - 1; y >= 0; --y) {
        unsigned char* row = pixels + static_cast<std::size_t>(y) * stride;
        std::memmove(row, pixels + static_cast<std::size_t>(y) * rowBytes, rowBytes);
        std::memset(row + rowBytes, 0, stride - rowBytes);
    }
}

}  // namespace

Image::~Image() = default;

GdiplusImage::GdiplusImage(unsigned char format) : format_(format) {}

GdiplusImage::~GdiplusImage() { Release(); }

// The picture goes before the stream it was created from. The stream is null for pictures from a
// bitmap or a file, and both pointers are null on an empty image. memory_ is only reset, because
// releasing the stream has already freed the block.
void GdiplusImage::Release() {
    Imaging::DisposeImage(picture_);
    picture_ = nullptr;
    Imaging::ReleaseStream(stream_);  // frees the memory block it owns
    stream_ = nullptr;
    memory_ = nullptr;
}

unsigned char GdiplusImage::GetFormat() const { return format_; }

// Changes only the encoder a later SaveToFile picks; the held picture is not converted.
int GdiplusImage::SetFormat(unsigned char format) {
    if (!IsFormat(format)) return 0;
    format_ = format;
    return 1;
}

int GdiplusImage::LoadFromRawFrame(const unsigned char* data, size_t size, const VideoRawDesc& desc) {
    Release();
    if (data == nullptr || size == 0 || desc.Width <= 0 || desc.Height <= 0) return 0;
    if (!StartImaging()) return 0;
    const std::uint64_t needed = FrameSize(desc.ColorSpace, static_cast<std::uint64_t>(desc.Width),
                                           static_cast<std::uint64_t>(desc.Height));
    if (needed == 0 || size < needed) return 0;

    BITMAPINFO* info = CreateBitmapInfoStruct(desc.Width, desc.Height, 24, 1);
    if (info == nullptr) return 0;
    BITMAPINFOHEADER header = info->bmiHeader;
    LocalFree(info);
    constexpr std::size_t kPixelOffset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    const std::uint64_t fileSize = kPixelOffset + static_cast<std::uint64_t>(header.biSizeImage);
    if (fileSize > 0xFFFFFFFFull) return 0;

    // The bitmap file is built in place in the block the stream will read.
    Imaging::MemoryBlock* memory = Imaging::GlobalAlloc(static_cast<std::size_t>(fileSize));
    if (memory == nullptr) return 0;
    unsigned char* file = Imaging::GlobalLock(memory);
    unsigned char* pixels = file + kPixelOffset;
    // Black where the frame leaves pixels unwritten (a short RGB24 frame, odd sizes of a YUV one);
    // the row padding is cleared below.
    const std::size_t packedSize = static_cast<std::size_t>(desc.Width) * 3 * static_cast<std::size_t>(desc.Height);
    if (desc.ColorSpace != ColorSpaceRgb24 || size < packedSize) std::memset(pixels, 0, header.biSizeImage);
    if (!ConvertFrame(data, size, desc, pixels)) {
        Imaging::GlobalUnlock(memory);
        Imaging::GlobalFree(memory);
        return 0;
    }
    const std::size_t stride = header.biSizeImage / static_cast<std::size_t>(desc.Height);
    PadRows(pixels, static_cast<std::size_t>(desc.Width) * 3, stride, desc.Height);

    PutLe16(file, 0x4D42);
    PutLe32(file + 2, static_cast<std::uint32_t>(fileSize));
    PutLe32(file + 6, 0);
    PutLe32(file + 10, static_cast<std::uint32_t>(kPixelOffset));
    header.biHeight = -header.biHeight;  // top-down: the first row is the frame's first row
    std::memcpy(file + sizeof(BITMAPFILEHEADER), &header, sizeof header);
    Imaging::GlobalUnlock(memory);

    Imaging::Stream* stream = nullptr;
    if (Imaging::CreateStreamOnHGlobal(memory, true, stream) != Imaging::Ok) {
        Imaging::GlobalFree(memory);
        return 0;
    }
    Imaging::Picture* picture = nullptr;
    int type = 0;
    if (Imaging::CreateBitmapFromStream(stream, picture) != Imaging::Ok ||
        Imaging::GetImageType(picture, type) != Imaging::Ok || type != Imaging::ImageTypeBitmap) {
        Imaging::DisposeImage(picture);
        Imaging::ReleaseStream(stream);
        return 0;
    }
    picture_ = picture;
    stream_ = stream;
    memory_ = memory;
    return 1;
}

int GdiplusImage::LoadFromBitmap(HBITMAP bitmap) {
    Release();
    if (!StartImaging()) return 0;
    Imaging::Picture* picture = nullptr;
    if (Imaging::CreateBitmapFromHBITMAP(bitmap, picture) != Imaging::Ok) return 0;
    picture_ = picture;
    return 1;
}

int GdiplusImage::LoadFromFile(const std::wstring& path) {
    Release();
    if (!StartImaging()) return 0;
    Imaging::Picture* picture = nullptr;
    if (Imaging::CreateBitmapFromFile(tcs_to_wcs(path), picture) != Imaging::Ok) return 0;
    picture_ = picture;
    return 1;
}

int GdiplusImage::SaveToFile(const std::wstring& path) const {
    if (picture_ == nullptr) return ResultSucceeded;
    // A picture exists only after a call that started the layer.
    std::vector<Imaging::ImageCodecInfo> encoders;
    if (Imaging::GetImageEncoders(encoders) != Imaging::Ok) return ResultInvalidParameter;
    const Imaging::ImageCodecInfo* encoder = nullptr;
    for (const Imaging::ImageCodecInfo& e : encoders) {
        if (e.MimeType == MimeType(format_)) {
            encoder = &e;
            break;
        }
    }
    // Comes before the file check, so a missing encoder is reported even when the target file
    // exists.
    if (encoder == nullptr) return ResultInvalidParameter;
    if (FileSys::IsExistFile(path)) return ResultFileOpenFailed;
    // The save itself creates the file exclusively: one that appeared meanwhile is not replaced.
    switch (Imaging::SaveImageToFile(picture_, tcs_to_wcs(path), encoder->Clsid)) {
        case Imaging::Ok: return ResultSucceeded;
        case Imaging::FileExists: return ResultFileOpenFailed;
        default: return ResultFailed;
    }
}

HBITMAP GdiplusImage::CreateBitmapHandle() const {
    if (picture_ == nullptr) return nullptr;
    HBITMAP bitmap = nullptr;
    if (Imaging::CreateHBITMAPFromBitmap(picture_, bitmap, 0xFFFFFFFFu) != Imaging::Ok) return nullptr;
    return bitmap;
}

// Null can mean a refused format or a failed allocation. The constructor is private and reached
// here through the friend declaration.
Image* CreateImage(const unsigned char& format) {
    if (!IsFormat(format)) return nullptr;
    return new (std::nothrow) GdiplusImage(format);
}

// Deletes through the virtual destructor, which releases the picture. Calling it again with the
// same variable does nothing, but other copies of the pointer are left dangling.
void DestroyImage(Image*& image) {
    delete image;
    image = nullptr;
}

}  // namespace Tarn
