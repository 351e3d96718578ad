// The imaging layer on GDI+ (its flat functions), COM streams over movable global memory, and
// read-only streams over the bytes of image files.
#include "platform/Imaging.h"

#include <tarn/File.h>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace Tarn::Imaging {

// A picture: the GDI+ bitmap and, for one decoded from a file, the stream over the file's bytes
// that GDI+ reads for as long as the bitmap lives.
struct Picture {
    Gdiplus::GpBitmap* bitmap = nullptr;
    IStream* source = nullptr;
};

namespace {

namespace Gp = Gdiplus::DllExports;

// The layer's opaque handles are the system's own objects.
HGLOBAL ToHandle(MemoryBlock* block) { return reinterpret_cast<HGLOBAL>(block); }
IStream* ToStream(Stream* stream) { return reinterpret_cast<IStream*>(stream); }
Gdiplus::GpBitmap* ToBitmap(const Picture* picture) { return picture->bitmap; }
Gdiplus::GpImage* ToImage(const Picture* picture) { return picture->bitmap; }

// GDI+'s status values are the layer's.
Status FromGdiplus(Gdiplus::GpStatus status) { return static_cast<Status>(status); }

// Copies the GUID as it lies in memory, without reordering fields; ToClsid is the exact reverse,
// so an encoder's identifier from GetImageEncoders can go back into SaveImageToFile unchanged.
Guid ToGuid(const GUID& id) {
    Guid out;
    static_assert(sizeof(GUID) == sizeof(out.Bytes));
    std::memcpy(out.Bytes, &id, sizeof out.Bytes);
    return out;
}

CLSID ToClsid(const Guid& id) {
    CLSID out;
    std::memcpy(&out, id.Bytes, sizeof out);
    return out;
}

// The largest file read into memory for decoding (as on POSIX): bounds what a hostile file costs.
constexpr unsigned long long kLargestFile = 1ull << 29;

// Codec records may have null string pointers, and building a std::wstring from null is undefined.
std::wstring Text(const WCHAR* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// Picture creation keeps a picture only on success (called after the creation call has set
// bitmap); source, when given, is the stream the bitmap reads and is released on failure.
Status Created(Gdiplus::GpStatus status, Gdiplus::GpBitmap* bitmap, Picture*& picture, IStream* source = nullptr) {
    picture = nullptr;
    if (status == Gdiplus::Ok) picture = new (std::nothrow) Picture{bitmap, source};
    if (picture == nullptr) {
        if (bitmap != nullptr) Gp::GdipDisposeImage(bitmap);
        if (source != nullptr) source->Release();
        return status != Gdiplus::Ok ? FromGdiplus(status) : OutOfMemory;
    }
    return Ok;
}

// A read-only stream over bytes in memory, shared by its clones. (The system's stream over global
// memory reads past its end when a decoder seeks beyond it, under Wine.)
class ByteStream final : public IStream {
public:
    ByteStream(std::shared_ptr<const std::string> bytes, ULONGLONG position)
        : bytes_(std::move(bytes)), position_(position) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream) || IsEqualIID(id, IID_IStream)) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* done) override {
        if (buffer == nullptr && size != 0) return STG_E_INVALIDPOINTER;
        const ULONGLONG length = bytes_->size();
        const ULONGLONG left = position_ < length ? length - position_ : 0;
        const ULONG n = static_cast<ULONG>(size < left ? size : left);
        if (n != 0) std::memcpy(buffer, bytes_->data() + position_, n);
        position_ += n;
        if (done != nullptr) *done = n;
        return n == size ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* done) override {
        if (done != nullptr) *done = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        LONGLONG base = 0;
        switch (origin) {
            case STREAM_SEEK_SET: base = 0; break;
            case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
            case STREAM_SEEK_END: base = static_cast<LONGLONG>(bytes_->size()); break;
            default: return STG_E_INVALIDFUNCTION;
        }
        // Positions past the end are allowed (reads there give nothing); before the start they are not.
        if (move.QuadPart < 0 ? base < -move.QuadPart : move.QuadPart > LLONG_MAX - base) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<ULONGLONG>(base + move.QuadPart);
        if (position != nullptr) position->QuadPart = position_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        if (target == nullptr) return STG_E_INVALIDPOINTER;
        const ULONGLONG length = bytes_->size();
        const ULONGLONG left = position_ < length ? length - position_ : 0;
        const ULONGLONG n = size.QuadPart < left ? size.QuadPart : left;
        ULONGLONG put = 0;
        HRESULT result = S_OK;
        while (put < n) {
            const ULONG chunk = static_cast<ULONG>(n - put < 0x10000000 ? n - put : 0x10000000);
            ULONG wrote = 0;
            result = target->Write(bytes_->data() + position_ + put, chunk, &wrote);
            put += wrote;
            if (FAILED(result) || wrote != chunk) break;
        }
        position_ += n;
        if (read != nullptr) read->QuadPart = n;
        if (written != nullptr) written->QuadPart = put;
        return FAILED(result) ? result : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = bytes_->size();
        stat->grfMode = STGM_READ;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override {
        if (copy == nullptr) return STG_E_INVALIDPOINTER;
        *copy = new (std::nothrow) ByteStream(bytes_, position_);
        return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~ByteStream() = default;

    std::shared_ptr<const std::string> bytes_;
    ULONGLONG position_;
    std::atomic<ULONG> references_{1};
};

// The whole of a regular file in a new stream, read with the library's file calls (the file is
// closed before this returns); null when it cannot be read, error saying why (None: no memory).
IStream* ReadWhole(const std::wstring& path, FileError& error) {
    auto bytes = std::make_shared<std::string>();
    error = FileError::None;
    try {
        if (!FileIo::ReadRegularFile(path, kLargestFile, *bytes, &error)) {
            if (error == FileError::None) error = FileError::Failed;
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return new (std::nothrow) ByteStream(std::move(bytes), 0);
}

// Whether the encoder is GDI+'s GIF encoder.
bool IsGifEncoder(const CLSID& clsid) {
    std::vector<ImageCodecInfo> encoders;
    if (GetImageEncoders(encoders) != Ok) return false;
    const Guid gif = ToGuid(Gdiplus::ImageFormatGIF);
    for (const ImageCodecInfo& e : encoders)
        if (std::memcmp(&e.Clsid, &clsid, sizeof clsid) == 0) return std::memcmp(&e.FormatId, &gif, sizeof gif) == 0;
    return false;
}

// Whether the file decodes to a picture of the given size.
bool DecodesToSize(const std::wstring& path, UINT width, UINT height) {
    Picture* decoded = nullptr;
    if (CreateBitmapFromFile(path, decoded) != Ok) return false;
    UINT w = 0, h = 0;
    const bool same = Gp::GdipGetImageWidth(decoded->bitmap, &w) == Gdiplus::Ok &&
                      Gp::GdipGetImageHeight(decoded->bitmap, &h) == Gdiplus::Ok && w == width && h == height;
    DisposeImage(decoded);
    return same;
}

}  // namespace

Status Startup(std::uintptr_t& token) {
    // GDI+ runs until the process ends (a thread of its own among others): its DLL stays loaded
    // even when the library that started it is unloaded.
    HMODULE gdiplus = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"gdiplus.dll", &gdiplus)) {
        token = 0;
        return Win32Error;
    }
    // Version 1, no debug callback, background thread and external codecs not suppressed.
    Gdiplus::GdiplusStartupInput input;
    input.GdiplusVersion = 1;
    input.DebugEventCallback = nullptr;
    input.SuppressBackgroundThread = FALSE;
    input.SuppressExternalCodecs = FALSE;
    ULONG_PTR started = 0;
    const Gdiplus::Status status = Gdiplus::GdiplusStartup(&started, &input, nullptr);
    token = status == Gdiplus::Ok ? static_cast<std::uintptr_t>(started) : 0;
    return FromGdiplus(status);
}

// Pictures have to be disposed before this call, as GDI+ objects must not be used after shutdown.
void Shutdown(std::uintptr_t token) {
    if (token != 0) Gdiplus::GdiplusShutdown(static_cast<ULONG_PTR>(token));
}

MemoryBlock* GlobalAlloc(std::size_t size) {
    // The leading :: is needed in these wrappers: without it the name would find the wrapper
    // itself. Movable memory is what a COM stream on a global block requires, and its handle is
    // not an address, so the bytes are reached through GlobalLock.
    return reinterpret_cast<MemoryBlock*>(::GlobalAlloc(GMEM_MOVEABLE, size));
}

unsigned char* GlobalLock(MemoryBlock* block) {
    // Movable memory keeps a lock count, so each successful lock needs its own GlobalUnlock.
    return block != nullptr ? static_cast<unsigned char*>(::GlobalLock(ToHandle(block))) : nullptr;
}

void GlobalUnlock(MemoryBlock* block) {
    if (block != nullptr) ::GlobalUnlock(ToHandle(block));
}

void GlobalFree(MemoryBlock* block) {
    if (block != nullptr) ::GlobalFree(ToHandle(block));
}

// With ownsBlock the stream frees the block on its final release, so the caller must not free it
// as well; without it the caller frees the block after the stream is gone. The stream is null on
// every failure.
Status CreateStreamOnHGlobal(MemoryBlock* block, bool ownsBlock, Stream*& stream) {
    stream = nullptr;
    if (block == nullptr) return InvalidParameter;
    IStream* created = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(ToHandle(block), ownsBlock ? TRUE : FALSE, &created))) return Win32Error;
    stream = reinterpret_cast<Stream*>(created);
    return Ok;
}

void ReleaseStream(Stream* stream) {
    // Gives up one reference. The stream, and a block it owns, lives on while another holder, such
    // as a picture made from it, still has a reference.
    if (stream != nullptr) ToStream(stream)->Release();
}

Status CreateBitmapFromFile(const std::wstring& path, Picture*& picture) {
    // Decoded from the file's bytes in memory: GDI+ reading the file itself would keep it open
    // (and locked) for as long as the bitmap lives, and after some failed decodes until the
    // process ends. Only a regular file is read: a device, pipe or directory is refused.
    picture = nullptr;
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return InvalidParameter;
    FileError error = FileError::None;
    IStream* source = ReadWhole(path, error);
    if (source == nullptr) {
        switch (error) {
            case FileError::NotFound: return FileNotFound;
            case FileError::AccessDenied: return AccessDenied;
            case FileError::None: return OutOfMemory;
            default: return Win32Error;
        }
    }
    Gdiplus::GpBitmap* bitmap = nullptr;
    const Gdiplus::GpStatus status = Gp::GdipCreateBitmapFromStream(source, &bitmap);
    return Created(status, bitmap, picture, source);
}

Status CreateBitmapFromHBITMAP(HBITMAP source, Picture*& picture) {
    Gdiplus::GpBitmap* bitmap = nullptr;
    // The null argument is the palette. The source bitmap stays the caller's to delete.
    const Gdiplus::GpStatus status = Gp::GdipCreateBitmapFromHBITMAP(source, nullptr, &bitmap);
    return Created(status, bitmap, picture);
}

Status CreateBitmapFromStream(Stream* stream, Picture*& picture) {
    Gdiplus::GpBitmap* bitmap = nullptr;
    // The picture is set to null here too, so that all three creation functions leave null on
    // failure.
    if (stream == nullptr) {
        picture = nullptr;
        return InvalidParameter;
    }
    const Gdiplus::GpStatus status = Gp::GdipCreateBitmapFromStream(ToStream(stream), &bitmap);
    return Created(status, bitmap, picture);
}

Status GetImageType(const Picture* picture, int& type) {
    if (picture == nullptr) return InvalidParameter;
    Gdiplus::ImageType value = Gdiplus::ImageTypeUnknown;
    const Gdiplus::GpStatus status = Gp::GdipGetImageType(ToImage(picture), &value);
    // The caller's value changes only on success.
    if (status == Gdiplus::Ok) type = static_cast<int>(value);
    return FromGdiplus(status);
}

void DisposeImage(Picture* picture) {
    if (picture == nullptr) return;
    Gp::GdipDisposeImage(picture->bitmap);
    if (picture->source != nullptr) picture->source->Release();  // frees the file's bytes
    delete picture;
}

// Asks for the sizes first, then fetches all records at once. The list is emptied at the start, so
// it holds nothing after a failure.
Status GetImageEncoders(std::vector<ImageCodecInfo>& encoders) {
    encoders.clear();
    UINT count = 0, bytes = 0;
    // The byte size is more than count times the record size, because it also covers the strings
    // behind the records.
    Gdiplus::GpStatus status = Gp::GdipGetImageEncodersSize(&count, &bytes);
    if (status != Gdiplus::Ok) return FromGdiplus(status);
    if (count == 0) return Ok;
    // The records and the strings they point to, in one block.
    std::vector<unsigned char> block(bytes);
    auto* records = reinterpret_cast<Gdiplus::ImageCodecInfo*>(block.data());
    status = Gp::GdipGetImageEncoders(count, bytes, records);
    if (status != Gdiplus::Ok) return FromGdiplus(status);
    encoders.reserve(count);
    for (UINT i = 0; i < count; ++i) {
        const Gdiplus::ImageCodecInfo& r = records[i];
        // ToGuid and Text copy everything out, since the record's pointers lead into the block,
        // which goes when the function returns.
        encoders.push_back(ImageCodecInfo{ToGuid(r.Clsid), ToGuid(r.FormatID), Text(r.CodecName),
                                          Text(r.FilenameExtension), Text(r.MimeType)});
    }
    return Ok;
}

Status SaveImageToFile(const Picture* picture, const std::wstring& path, const Guid& encoder) {
    if (picture == nullptr || path.empty() || path.find(L'\0') != std::wstring::npos) return InvalidParameter;
    // Nothing that exists is replaced, and the file appears only when complete: GDI+ writes a
    // temporary file beside it, moved into place without replacing what appeared meanwhile.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return FileExists;
    const TemporaryName temporary(path);
    const CLSID clsid = ToClsid(encoder);
    const Gdiplus::GpStatus status = Gp::GdipSaveImageToFile(ToImage(picture), temporary.Path().c_str(), &clsid, nullptr);
    if (status != Gdiplus::Ok) return FromGdiplus(status);
    // A GIF encoder may report success for a file without a picture (Wine's writes the header
    // alone): what it wrote must decode to the picture's size.
    if (IsGifEncoder(clsid)) {
        UINT width = 0, height = 0;
        if (Gp::GdipGetImageWidth(ToImage(picture), &width) != Gdiplus::Ok ||
            Gp::GdipGetImageHeight(ToImage(picture), &height) != Gdiplus::Ok ||
            !DecodesToSize(temporary.Path(), width, height))
            return GenericError;
    }
    if (!MoveFileExW(temporary.Path().c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return FileExists;
        return error == ERROR_ACCESS_DENIED ? AccessDenied : Win32Error;
    }
    return Ok;
}

// The background is an ARGB colour that shows where the picture is transparent. On success the
// caller owns the new bitmap and frees it with DeleteObject.
Status CreateHBITMAPFromBitmap(const Picture* picture, HBITMAP& bitmap, std::uint32_t background) {
    bitmap = nullptr;
    if (picture == nullptr) return InvalidParameter;
    HBITMAP created = nullptr;
    const Gdiplus::GpStatus status = Gp::GdipCreateHBITMAPFromBitmap(ToBitmap(picture), &created, background);
    if (status == Gdiplus::Ok) bitmap = created;
    return FromGdiplus(status);
}

}  // namespace Tarn::Imaging
