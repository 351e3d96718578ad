// The imaging layer behind image objects: the operations of the Windows imaging library (GDI+
// flat functions, memory blocks and streams over them) that the image code calls. The Windows
// backend maps each onto the system call of the same role; the POSIX backend is the library's
// own layer over libpng, libjpeg-turbo, libtiff and giflib, with its own BMP reader and writer,
// holding decoded pictures as 32-bit BGRA (a 24-bit bitmap in a memory stream is read in place).
#pragma once

#include <tarn/Guid.h>
#include <tarn/WinTypes.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarn::Imaging {

// Status values of the imaging library; 0 is success.
enum Status : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    Win32Error = 7,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    // The target file of a save already exists; it was left alone.
    FileExists = 256,
};

constexpr int ImageTypeBitmap = 1;

struct Picture;  // a decoded bitmap picture
struct Stream;   // a read stream over a memory block
struct MemoryBlock;

struct ImageCodecInfo {
    Guid Clsid;
    Guid FormatId;
    std::wstring CodecName;
    std::wstring FilenameExtension;
    std::wstring MimeType;
};

// Start-up and shut-down of the layer: token is non-zero after a successful start.
Status Startup(std::uintptr_t& token);
void Shutdown(std::uintptr_t token);

// Memory blocks (movable global memory): allocation, access, release.
MemoryBlock* GlobalAlloc(std::size_t size);
unsigned char* GlobalLock(MemoryBlock* block);
void GlobalUnlock(MemoryBlock* block);
void GlobalFree(MemoryBlock* block);
// A stream reading the block; with ownsBlock the stream frees the block when released.
Status CreateStreamOnHGlobal(MemoryBlock* block, bool ownsBlock, Stream*& stream);
void ReleaseStream(Stream* stream);

// Picture creation. Every failure leaves picture null.
Status CreateBitmapFromFile(const std::wstring& path, Picture*& picture);
Status CreateBitmapFromHBITMAP(HBITMAP bitmap, Picture*& picture);
Status CreateBitmapFromStream(Stream* stream, Picture*& picture);
Status GetImageType(const Picture* picture, int& type);
void DisposeImage(Picture* picture);

// The encoders, in a fixed order, each with its MIME type.
Status GetImageEncoders(std::vector<ImageCodecInfo>& encoders);
// Saves to a new file: an existing file is never replaced (FileExists), and a failed save
// removes what it created.
Status SaveImageToFile(const Picture* picture, const std::wstring& path, const Guid& encoder);
// A new GDI bitmap of the picture, alpha composed over the background colour (0xAARRGGBB).
Status CreateHBITMAPFromBitmap(const Picture* picture, HBITMAP& bitmap, std::uint32_t background);

}  // namespace Tarn::Imaging
