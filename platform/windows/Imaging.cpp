// The imaging layer on GDI+ (its flat functions) and COM streams over movable global memory.
#include "platform/Imaging.h"

#include <tarn/File.h>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

namespace Tarn::Imaging {

namespace {

namespace Gp = Gdiplus::DllExports;

// The layer's opaque handles are the system's own objects.
HGLOBAL ToHandle(MemoryBlock* block) { return reinterpret_cast<HGLOBAL>(block); }
IStream* ToStream(Stream* stream) { return reinterpret_cast<IStream*>(stream); }
Gdiplus::GpBitmap* ToBitmap(const Picture* picture) {
    return reinterpret_cast<Gdiplus::GpBitmap*>(const_cast<Picture*>(picture));
}
Gdiplus::GpImage* ToImage(const Picture* picture) {
    return reinterpret_cast<Gdiplus::GpImage*>(const_cast<Picture*>(picture));
}
Picture* ToPicture(Gdiplus::GpBitmap* bitmap) { return reinterpret_cast<Picture*>(bitmap); }

// GDI+'s status values are the layer's.
Status FromGdiplus(Gdiplus::GpStatus status) { return static_cast<Status>(status); }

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

std::wstring Text(const WCHAR* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// Picture creation keeps a picture only on success (called after the creation call has set bitmap).
Status Created(Gdiplus::GpStatus status, Gdiplus::GpBitmap* bitmap, Picture*& picture) {
    if (status != Gdiplus::Ok) {
        if (bitmap != nullptr) Gp::GdipDisposeImage(bitmap);
        picture = nullptr;
        return FromGdiplus(status);
    }
    picture = ToPicture(bitmap);
    return Ok;
}

}  // namespace

Status Startup(std::uintptr_t& token) {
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

void Shutdown(std::uintptr_t token) {
    if (token != 0) Gdiplus::GdiplusShutdown(static_cast<ULONG_PTR>(token));
}

MemoryBlock* GlobalAlloc(std::size_t size) {
    return reinterpret_cast<MemoryBlock*>(::GlobalAlloc(GMEM_MOVEABLE, size));
}

unsigned char* GlobalLock(MemoryBlock* block) {
    return block != nullptr ? static_cast<unsigned char*>(::GlobalLock(ToHandle(block))) : nullptr;
}

void GlobalUnlock(MemoryBlock* block) {
    if (block != nullptr) ::GlobalUnlock(ToHandle(block));
}

void GlobalFree(MemoryBlock* block) {
    if (block != nullptr) ::GlobalFree(ToHandle(block));
}

Status CreateStreamOnHGlobal(MemoryBlock* block, bool ownsBlock, Stream*& stream) {
    stream = nullptr;
    if (block == nullptr) return InvalidParameter;
    IStream* created = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(ToHandle(block), ownsBlock ? TRUE : FALSE, &created))) return Win32Error;
    stream = reinterpret_cast<Stream*>(created);
    return Ok;
}

void ReleaseStream(Stream* stream) {
    if (stream != nullptr) ToStream(stream)->Release();
}

Status CreateBitmapFromFile(const std::wstring& path, Picture*& picture) {
    picture = nullptr;
    {
        // Only a regular file is handed to GDI+: a device, pipe or directory is refused here.
        FileIo file;
        FileError error = FileError::None;
        if (!file.OpenRegular(path, FileIo::AccessRead, &error))
            return error == FileError::NotFound ? FileNotFound
                                                : (error == FileError::AccessDenied ? AccessDenied : Win32Error);
    }
    Gdiplus::GpBitmap* bitmap = nullptr;
    const Gdiplus::GpStatus status = Gp::GdipCreateBitmapFromFile(path.c_str(), &bitmap);
    return Created(status, bitmap, picture);
}

Status CreateBitmapFromHBITMAP(HBITMAP source, Picture*& picture) {
    Gdiplus::GpBitmap* bitmap = nullptr;
    const Gdiplus::GpStatus status = Gp::GdipCreateBitmapFromHBITMAP(source, nullptr, &bitmap);
    return Created(status, bitmap, picture);
}

Status CreateBitmapFromStream(Stream* stream, Picture*& picture) {
    Gdiplus::GpBitmap* bitmap = nullptr;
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
    if (status == Gdiplus::Ok) type = static_cast<int>(value);
    return FromGdiplus(status);
}

void DisposeImage(Picture* picture) {
    if (picture != nullptr) Gp::GdipDisposeImage(ToImage(picture));
}

Status GetImageEncoders(std::vector<ImageCodecInfo>& encoders) {
    encoders.clear();
    UINT count = 0, bytes = 0;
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
    if (!MoveFileExW(temporary.Path().c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return FileExists;
        return error == ERROR_ACCESS_DENIED ? AccessDenied : Win32Error;
    }
    return Ok;
}

Status CreateHBITMAPFromBitmap(const Picture* picture, HBITMAP& bitmap, std::uint32_t background) {
    bitmap = nullptr;
    if (picture == nullptr) return InvalidParameter;
    HBITMAP created = nullptr;
    const Gdiplus::GpStatus status = Gp::GdipCreateHBITMAPFromBitmap(ToBitmap(picture), &created, background);
    if (status == Gdiplus::Ok) bitmap = created;
    return FromGdiplus(status);
}

}  // namespace Tarn::Imaging
