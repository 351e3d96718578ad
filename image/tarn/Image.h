/// @file
/// Image objects: one still picture, loaded from a raw frame, a GDI bitmap or an image file, and
/// saved as BMP, JPEG, PNG, TIFF or GIF.
#pragma once

#include <tarn/Config.h>
#include <tarn/VideoProcessor.h>
#include <tarn/WinTypes.h>

#include <cstddef>
#include <string>

namespace Tarn {

/** @name Image formats
 *  The formats an image is saved in (CreateImage, Image::SetFormat).
 */
///@{
constexpr unsigned char ImageFormatBmp = 2;   ///< BMP, "image/bmp".
constexpr unsigned char ImageFormatJpeg = 3;  ///< JPEG, "image/jpeg".
constexpr unsigned char ImageFormatPng = 4;   ///< PNG, "image/png".
constexpr unsigned char ImageFormatTiff = 5;  ///< TIFF (LZW), "image/tiff".
constexpr unsigned char ImageFormatGif = 6;   ///< GIF, "image/gif".
///@}

namespace Imaging {
struct Picture;
struct Stream;
struct MemoryBlock;
}  // namespace Imaging

/// One still picture with the format it is saved in. Made by CreateImage (owned by the caller)
/// and released with DestroyImage. Each Load... replaces the picture held (a failed load leaves
/// none). One thread at a time per image; distinct images are independent.
class TARN_API Image {
public:
    /// Releases the picture.
    virtual ~Image();

    /// The format code (ImageFormatBmp to ImageFormatGif).
    virtual unsigned char GetFormat() const = 0;
    /// 1 when format is one of the format codes and was stored; 0, format unchanged, otherwise.
    virtual int SetFormat(unsigned char format) = 0;
    /// A raw frame (I420, YV12, YUYV, RGB24 or RGB32; packed rows, top row first) as a 24-bit
    /// top-down picture. 1 when a picture is held afterwards. Refused (0) for non-positive sizes
    /// and a size shorter than the frame; a short RGB24 frame fills the first size bytes, the rest
    /// black.
    /// @param data  the frame, read only during the call
    /// @param size  its length in bytes
    /// @param desc  its width, height (pixels) and ColorSpace
    virtual int LoadFromRawFrame(const unsigned char* data, size_t size, const VideoRawDesc& desc) = 0;
    /// 1 when the bitmap was turned into a picture; 0, no picture held, otherwise. The bitmap stays
    /// the caller's.
    virtual int LoadFromBitmap(HBITMAP bitmap) = 0;
    /// Decodes a BMP, JPEG, PNG, TIFF or GIF file (chosen by its contents). 1 when loaded; 0 for a
    /// missing, unreadable or damaged file. Only a regular file is read, without blocking on a
    /// device or FIFO (on POSIX up to 512 MiB).
    virtual int LoadFromFile(const std::wstring& path) = 0;
    /// Saves in the image's format to a new file: ResultSucceeded (also when no picture is held,
    /// writing nothing), ResultInvalidParameter (no encoder), ResultFileOpenFailed (something exists
    /// at the path, a file, link, device, FIFO or directory: it is never overwritten) or ResultFailed.
    /// The file appears only when complete.
    virtual int SaveToFile(const std::wstring& path) const = 0;
    /// A new 32-bit GDI bitmap of the picture (transparency over opaque white), owned by the caller
    /// and released with DeleteObject; null when no picture is held.
    virtual HBITMAP CreateBitmapHandle() const = 0;

    Image(const Image&) = default;             ///< For derived classes: copies nothing.
    Image& operator=(const Image&) = default;  ///< For derived classes: copies nothing.

protected:
    Image() = default;  ///< For derived classes.
};

/// The image implementation over the platform's imaging library (GDI+ on Windows; libjpeg-turbo,
/// libpng, libtiff, giflib and the library's own BMP code elsewhere). Made by CreateImage only.
class TARN_API GdiplusImage : public Image {
public:
    ~GdiplusImage() override;  ///< Releases the picture.
    GdiplusImage(const GdiplusImage&) = delete;             ///< Not copyable.
    GdiplusImage& operator=(const GdiplusImage&) = delete;  ///< Not copyable.

    unsigned char GetFormat() const override;
    int SetFormat(unsigned char format) override;
    int LoadFromRawFrame(const unsigned char* data, size_t size, const VideoRawDesc& desc) override;
    int LoadFromBitmap(HBITMAP bitmap) override;
    int LoadFromFile(const std::wstring& path) override;
    int SaveToFile(const std::wstring& path) const override;
    HBITMAP CreateBitmapHandle() const override;

private:
    friend TARN_API Image* CreateImage(const unsigned char& format);
    explicit GdiplusImage(unsigned char format);
    void Release();

    unsigned char format_;
    Imaging::Picture* picture_ = nullptr;
    // Only for a picture loaded from a raw frame: the in-memory bitmap file behind it, owned by
    // the stream.
    Imaging::Stream* stream_ = nullptr;
    Imaging::MemoryBlock* memory_ = nullptr;
};

/// A new image of that format (2 to 6) and no picture, owned by the caller and released with
/// DestroyImage; null for any other format or when memory runs out.
TARN_API Image* CreateImage(const unsigned char& format);
/// Deletes the image, if any, and sets the pointer to null.
TARN_API void DestroyImage(Image*& image);

}  // namespace Tarn
