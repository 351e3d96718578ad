// The POSIX imaging layer: pictures, memory streams, the encoder list and saving.
#include "platform/FileCreation.h"
#include "platform/posix/ImagingCodecs.h"

#include <tarn/Gdi.h>
#include <tarn/Text.h>

#include <libyuv/convert_argb.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// Turns encoded bytes or GDI bitmaps into pictures, and pictures back into files or GDI bitmaps,
// with failures handed back as status codes. Loads from files and from streams meet in DecodeNew,
// which hands out a picture only on success; the caller later ends it with DisposeImage. A file is
// read whole first, while a stream merely points at a memory block. A picture decoded from a
// stream may keep pointing into that block, so the block must outlive it. Saving looks the encoder
// up in the table that GetImageEncoders reports and commits the output only after the encoder
// succeeds.
struct Tarn::Imaging::MemoryBlock {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
};

struct Tarn::Imaging::Stream {
    MemoryBlock* block = nullptr;
    // When set, ReleaseStream frees the block too; otherwise the block stays with whoever
    // allocated it.
    bool ownsBlock = false;
};

namespace Tarn::Imaging {
namespace {

enum class Format { Bmp, Jpeg, Png, Tiff, Gif };

// One row of the encoder table. SaveImageToFile matches a request by clsid alone and uses format
// to pick the encoding function; the other strings are only reported to callers.
struct Encoder {
    Format format;
    const wchar_t* clsid;
    const wchar_t* formatId;
    const wchar_t* name;
    const wchar_t* extensions;
    const wchar_t* mime;
};

// The order here is the order GetImageEncoders reports. Each clsid must be unique, and a new
// format also needs its own case in the switch of SaveImageToFile.
constexpr Encoder kEncoders[] = {
    {Format::Bmp, L"{6B3C40E2-7D1A-4C9B-9E1F-2A0B7D5C3E01}", L"{D1F3A5B0-4E6C-4C1D-8A2B-90C1E3F5A701}",
     L"Built-in BMP Codec", L"*.BMP;*.DIB;*.RLE", L"image/bmp"},
    {Format::Jpeg, L"{6B3C40E2-7D1A-4C9B-9E1F-2A0B7D5C3E02}", L"{D1F3A5B0-4E6C-4C1D-8A2B-90C1E3F5A702}",
     L"Built-in JPEG Codec", L"*.JPG;*.JPEG;*.JPE;*.JFIF", L"image/jpeg"},
    {Format::Gif, L"{6B3C40E2-7D1A-4C9B-9E1F-2A0B7D5C3E03}", L"{D1F3A5B0-4E6C-4C1D-8A2B-90C1E3F5A703}",
     L"Built-in GIF Codec", L"*.GIF", L"image/gif"},
    {Format::Tiff, L"{6B3C40E2-7D1A-4C9B-9E1F-2A0B7D5C3E05}", L"{D1F3A5B0-4E6C-4C1D-8A2B-90C1E3F5A705}",
     L"Built-in TIFF Codec", L"*.TIF;*.TIFF", L"image/tiff"},
    {Format::Png, L"{6B3C40E2-7D1A-4C9B-9E1F-2A0B7D5C3E06}", L"{D1F3A5B0-4E6C-4C1D-8A2B-90C1E3F5A706}",
     L"Built-in PNG Codec", L"*.PNG", L"image/png"},
};

// Picks the decoder by the file's signature, never by its name.
Status Decode(const unsigned char* data, std::size_t size, Picture& picture, bool view) {
    // The size is tested first, so an empty or very short input fails every signature without a
    // read past its end.
    auto starts = [&](const char* magic, std::size_t n) { return size >= n && std::memcmp(data, magic, n) == 0; };
    // Only the BMP decoder takes the view flag: the other formats always decode into pixels of
    // their own.
    if (starts("BM", 2)) return DecodeBmp(data, size, picture, view);
    if (starts("\x89PNG\r\n\x1a\n", 8)) return DecodePng(data, size, picture);
    if (starts("\xFF\xD8\xFF", 3)) return DecodeJpeg(data, size, picture);
    // NOLINTNEXTLINE(bugprone-string-literal-with-embedded-nul): the signatures hold a 0 byte; 4 bytes are compared.
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return DecodeTiff(data, size, picture);
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return DecodeGif(data, size, picture);
    return UnknownImageFormat;
}

// Wraps Decode so that the caller gets either a complete picture it owns or a null pointer with
// the reason. A half-decoded picture is freed by the unique_ptr on each failing path.
Status DecodeNew(const unsigned char* data, std::size_t size, Picture*& picture, bool view) {
    picture = nullptr;
    std::unique_ptr<Picture> decoded(new (std::nothrow) Picture);
    if (!decoded) return OutOfMemory;
    Status status;
    // Running out of memory inside a decoder may surface as an exception; it becomes a status
    // here, like the failures reported by return value.
    try {
        status = Decode(data, size, *decoded, view);
    } catch (const std::bad_alloc&) {
        status = OutOfMemory;
    }
    if (status != Ok) return status;
    picture = decoded.release();
    return Ok;
}

// On true, data holds the bytes read and size their number; on false, status holds the reason.
bool ReadWholeFile(const std::string& path, std::unique_ptr<unsigned char[]>& data, std::size_t& size,
                   Status& status) {
    // Non-blocking, so that a FIFO in place of a file cannot hold the open up; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        status = errno == ENOENT ? FileNotFound : (errno == EACCES ? AccessDenied : Win32Error);
        return false;
    }
    // Zeroed so that a failed fstat leaves a mode that is not a regular file, which the status
    // choice below turns into Win32Error.
    struct stat info {};
    // The check is made on the open descriptor, not the path, so it describes the very file that
    // is read. The limit is 2^29 bytes (512 MiB); a larger regular file gives ValueOverflow.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= kMaxFileSize;
    status = ok ? Ok : (S_ISREG(info.st_mode) ? ValueOverflow : Win32Error);
    if (ok) {
        size = static_cast<std::size_t>(info.st_size);
        // An empty file still gets one byte, so data is non-null whenever the read succeeds; its
        // size of 0 then matches no signature in Decode.
        data.reset(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
        ok = data != nullptr;
        status = ok ? Ok : OutOfMemory;
        std::size_t done = 0;
        // A single read may return fewer bytes than asked for, so the loop continues from where
        // the last one stopped. An interrupted call is repeated, and 0 means the end of the file.
        while (ok && done < size) {
            const ssize_t n = ::read(fd, data.get() + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        size = done;  // a file that shrank while read decodes as the shorter file
    }
    ::close(fd);
    return ok;
}

}  // namespace

#if TARN_IMAGING_SSSE3
bool HasSsse3() {
    // The processor is asked once, on the first call; later calls return the stored answer.
    static const bool has = __builtin_cpu_supports("ssse3") != 0;
    return has;
}
#endif

// Both sides are limited to 2^20 before they are multiplied, so the product stays within 2^40 and
// cannot wrap. 8192 x 8192 is exactly 2^26 pixels and passes; 8193 x 8192 is refused.
bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension &&
           width * height <= kMaxPixels;
}

// Gives the picture tightly packed, top-down BGRA rows. A refused size leaves the picture as it
// was. The size limit keeps the buffer within 2^28 bytes and a row within 2^22, so row steps also
// fit the int parameters of libyuv.
bool Picture::Allocate(int w, int h) {
    if (w <= 0 || h <= 0 || !PictureSizeAllowed(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) {
        return false;
    }
    pixels.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4]);
    if (!pixels) return false;
    width = w;
    height = h;
    // Starts out as opaque; a decoder that stores transparency must set this afterwards.
    alpha = false;
    bytesPerPixel = 4;
    stride = static_cast<std::ptrdiff_t>(w) * 4;
    top = pixels.get();
    return true;
}

// Frees any owned pixels and points at foreign rows instead. A bottom-up source passes its last
// stored row and a negative step: with 3 rows of 16 bytes, top is at offset 32, the step is -16,
// and Row(2) lands on offset 0.
void Picture::View(int w, int h, const unsigned char* firstRow, std::ptrdiff_t rowStep) {
    pixels.reset();
    width = w;
    height = h;
    alpha = false;
    bytesPerPixel = 3;
    stride = rowStep;
    top = const_cast<unsigned char*>(firstRow);  // never written through: a view is read-only
}

// The result points at either argument, so both must outlive its use. The copy is filled only for
// a 3-byte view; null means that it could not be allocated.
const Picture* AsBgra(const Picture& picture, Picture& copy) {
    if (picture.bytesPerPixel == 4) return &picture;
    if (!copy.Allocate(picture.width, picture.height)) return nullptr;
    // The row step of a bottom-up view is negative and is passed on as it is, so the copy comes
    // out top-down. The conversion sets every alpha byte to 255.
    libyuv::RGB24ToARGB(picture.Row(0), static_cast<int>(picture.stride), copy.top, static_cast<int>(copy.stride),
                        picture.width, picture.height);
    return &copy;
}

FdWriter::FdWriter(int fd) : fd_(fd), buffer_(new (std::nothrow) unsigned char[1 << 18]) {
    // A constructor cannot return a status, so a missing buffer is recorded as a failure and the
    // first Write or Flush reports it.
    failed_ = buffer_ == nullptr;
}

// Collects data in a 256 KiB buffer. The buffer is written out only when it is full and more data
// is waiting, so the caller must end with Flush or the tail is lost. With an empty buffer, 300000
// bytes cause one flush of 262144 and leave 37856 pending.
bool FdWriter::Write(const void* data, std::size_t size) {
    if (failed_) return false;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    constexpr std::size_t capacity = 1 << 18;
    while (size > 0) {
        if (used_ == capacity && !Flush()) return false;
        const std::size_t n = std::min(size, capacity - used_);
        std::memcpy(buffer_.get() + used_, p, n);
        used_ += n;
        p += n;
        size -= n;
    }
    return true;
}

bool FdWriter::Flush() {
    if (failed_) return false;
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The failure is permanent: part of the buffer may already be in the file, and another
            // attempt from its start would write those bytes twice.
            failed_ = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
    return true;
}

Status Startup(std::uintptr_t& token) {
    // The codecs keep no process-wide state, so there is nothing to prepare.
    token = 1;
    return Ok;
}

void Shutdown(std::uintptr_t) {}

// The contents are uninitialised. A size of 0 still gets a one-byte buffer, so GlobalLock returns
// a non-null pointer for every block made here.
MemoryBlock* GlobalAlloc(std::size_t size) {
    std::unique_ptr<MemoryBlock> block(new (std::nothrow) MemoryBlock);
    if (!block) return nullptr;
    block->data.reset(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
    if (!block->data) return nullptr;
    block->size = size;
    return block.release();
}

// Nothing is counted or moved: the pointer stays valid until GlobalFree, which is why GlobalUnlock
// has nothing to do.
unsigned char* GlobalLock(MemoryBlock* block) { return block == nullptr ? nullptr : block->data.get(); }

void GlobalUnlock(MemoryBlock*) {}

void GlobalFree(MemoryBlock* block) { delete block; }

// The stream takes over the block only on success; after a failure the caller still has to free
// it, even with ownsBlock set.
Status CreateStreamOnHGlobal(MemoryBlock* block, bool ownsBlock, Stream*& stream) {
    stream = nullptr;
    if (block == nullptr) return InvalidParameter;
    stream = new (std::nothrow) Stream;
    if (stream == nullptr) return OutOfMemory;
    stream->block = block;
    stream->ownsBlock = ownsBlock;
    return Ok;
}

// With an owned block, pictures that read its rows in place must be disposed of before this call.
void ReleaseStream(Stream* stream) {
    if (stream == nullptr) return;
    if (stream->ownsBlock) GlobalFree(stream->block);
    delete stream;
}

Status CreateBitmapFromFile(const std::wstring& path, Picture*& picture) {
    picture = nullptr;
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
    Status status = Ok;
    if (!ReadWholeFile(WideToUtf8(path), data, size, status)) return status;
    // No view here: the file buffer is freed on return, so the picture must hold its own pixels.
    return DecodeNew(data.get(), size, picture, false);
}

Status CreateBitmapFromStream(Stream* stream, Picture*& picture) {
    picture = nullptr;
    if (stream == nullptr || stream->block == nullptr) return InvalidParameter;
    // The stream lives as long as the picture: uncompressed rows are read in place.
    return DecodeNew(stream->block->data.get(), stream->block->size, picture, true);
}

// Copies the bitmap's pixels through GetDIBits, so the picture does not depend on the handle
// afterwards.
Status CreateBitmapFromHBITMAP(HBITMAP bitmap, Picture*& picture) {
    picture = nullptr;
    BITMAP record{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof record, &record) == 0) return InvalidParameter;
    std::unique_ptr<Picture> made(new (std::nothrow) Picture);
    if (!made) return OutOfMemory;
    if (!made->Allocate(record.bmWidth, record.bmHeight)) return OutOfMemory;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = record.bmWidth;
    info.bmiHeader.biHeight = -record.bmHeight;  // top-down, like the picture
    info.bmiHeader.biPlanes = 1;
    // 32-bit rows need no padding, so GetDIBits fills the picture's packed buffer directly.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return OutOfMemory;
    const int lines = GetDIBits(dc, bitmap, 0, static_cast<unsigned int>(record.bmHeight), made->pixels.get(), &info,
                                DIB_RGB_COLORS);
    DeleteDC(dc);
    // Fewer lines than asked for would leave uninitialised rows in the picture, so a partial copy
    // is refused.
    if (lines != record.bmHeight) return Win32Error;
    // A bitmap carries no transparency: the fourth byte is not alpha.
    unsigned char* p = made->pixels.get();
    const std::size_t count = static_cast<std::size_t>(made->width) * static_cast<std::size_t>(made->height);
    for (std::size_t i = 0; i < count; ++i) p[i * 4 + 3] = 255;
    picture = made.release();
    return Ok;
}

Status GetImageType(const Picture* picture, int& type) {
    if (picture == nullptr) return InvalidParameter;
    type = ImageTypeBitmap;
    return Ok;
}

// Frees owned pixels with the picture; rows read in place belong to the stream's block and are
// left alone. Null is accepted.
void DisposeImage(Picture* picture) { delete picture; }

Status GetImageEncoders(std::vector<ImageCodecInfo>& encoders) {
    encoders.clear();
    for (const Encoder& e : kEncoders) {
        encoders.push_back({Guid::FromString(e.clsid), Guid::FromString(e.formatId), e.name, e.extensions, e.mime});
    }
    return Ok;
}

// The encoder is looked up before the output is created, so an unknown id touches no file.
Status SaveImageToFile(const Picture* picture, const std::wstring& path, const Guid& encoder) {
    if (picture == nullptr || path.empty()) return InvalidParameter;
    const Encoder* chosen = nullptr;
    for (const Encoder& e : kEncoders) {
        if (Guid::FromString(e.clsid) == encoder) chosen = &e;
    }
    if (chosen == nullptr) return InvalidParameter;

    // Created only when complete, and never over anything that exists (see OutputFile).
    Platform::OutputFile file;
    FileError error = FileError::None;
    if (!file.Create(path, Platform::OutputFile::CreateNew, &error))
        return error == FileError::Exists || error == FileError::IsDirectory ? FileExists : Win32Error;
    const int fd = file.Descriptor();
    Status status;
    try {
        switch (chosen->format) {
            case Format::Bmp: status = EncodeBmp(*picture, fd); break;
            case Format::Jpeg: status = EncodeJpeg(*picture, fd); break;
            case Format::Png: status = EncodePng(*picture, fd); break;
            case Format::Gif: status = EncodeGif(*picture, fd); break;
            case Format::Tiff: {
                // The TIFF writer closes the descriptor it is given.
                const int copy = ::dup(fd);
                // The duplicate is the one that gets closed, which keeps the descriptor held by
                // file open for Commit.
                status = copy < 0 ? Win32Error : EncodeTiff(*picture, copy, WideToUtf8(path).c_str());
                break;
            }
            default: status = InvalidParameter; break;
        }
    } catch (const std::bad_alloc&) {
        status = OutOfMemory;
    }
    // Commit is reached only after a successful encode. It can still report Exists, which is
    // passed on as FileExists just as for Create.
    if (status == Ok && !file.Commit(&error)) status = error == FileError::Exists ? FileExists : Win32Error;
    return status;
}

// Opaque pictures go to CreateBitmap as they are; those with alpha are first blended over the
// background, since the resulting bitmap is made fully opaque.
Status CreateHBITMAPFromBitmap(const Picture* given, HBITMAP& bitmap, std::uint32_t background) {
    bitmap = nullptr;
    if (given == nullptr || given->top == nullptr) return InvalidParameter;
    Picture copy;
    const Picture* picture = AsBgra(*given, copy);
    if (picture == nullptr) return OutOfMemory;
    if (!picture->alpha) {
        bitmap = CreateBitmap(picture->width, picture->height, 1, 32, picture->top);
        return bitmap == nullptr ? OutOfMemory : Ok;
    }
    // Compose over the background: c = (a * c + (255 - a) * bg) / 255, rounded.
    const std::size_t count = static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height);
    std::unique_ptr<unsigned char[]> composed(new (std::nothrow) unsigned char[count * 4]);
    if (!composed) return OutOfMemory;
    // The background holds blue in its lowest byte, then green and red, matching the B, G, R order
    // of the pixels.
    const unsigned bg[3] = {background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF};
    const unsigned char* s = picture->top;
    unsigned char* d = composed.get();
    for (std::size_t i = 0; i < count; ++i, s += 4, d += 4) {
        const unsigned a = s[3];
        // Adding 127 before the division rounds to the nearest value. With alpha 128, colour 200
        // and background 50: 25600 + 6350 + 127 = 32077, and 32077 / 255 gives 125.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<unsigned char>((a * s[c] + (255 - a) * bg[c] + 127) / 255);
        d[3] = 255;
    }
    bitmap = CreateBitmap(picture->width, picture->height, 1, 32, composed.get());
    return bitmap == nullptr ? OutOfMemory : Ok;
}

}  // namespace Tarn::Imaging
