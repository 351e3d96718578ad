// The independent decoder of the image tests on Windows: the Windows Imaging Component (the library
// itself encodes and decodes through GDI+, or its own BMP writer).
#include "ImageTestSupport.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>

namespace TarnTest {
namespace {

// Owns one COM reference and releases it on destruction. Copying is deleted because a second
// holder would release the same reference again.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_ != nullptr) p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    // Hands the raw slot to a COM call that stores a new interface there. Nothing is released
    // first, so use it only while the pointer is still null.
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }

private:
    T* p_ = nullptr;
};

// COM for the calling thread, for the length of one decode.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    // S_FALSE, meaning COM was already initialised on this thread, counts as success and needs its
    // own CoUninitialize. A failure such as RPC_E_CHANGED_MODE added no reference, so it must not
    // be balanced.
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT hr_;
};

std::string FormatName(const GUID& container) {
    if (IsEqualGUID(container, GUID_ContainerFormatBmp)) return "BMP";
    if (IsEqualGUID(container, GUID_ContainerFormatPng)) return "PNG";
    if (IsEqualGUID(container, GUID_ContainerFormatJpeg)) return "JPEG";
    if (IsEqualGUID(container, GUID_ContainerFormatTiff)) return "TIFF";
    if (IsEqualGUID(container, GUID_ContainerFormatGif)) return "GIF";
    return "other";
}

// The first frame as packed top-down B, G, R rows (alpha dropped, as PIL's convert('RGB') does).
RgbFrame FirstFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, std::string* formatOut) {
    RgbFrame out;
    GUID container{};
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    // The short-circuit order matters: the earlier calls fill frame and converter before
    // Initialize uses them.
    if (FAILED(decoder->GetContainerFormat(&container)) || FAILED(decoder->GetFrame(0, frame.Out())) ||
        FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom)))
        return out;
    UINT width = 0, height = 0;
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0) return out;
    // Through 32 bits, which every source format (indexed ones too) converts to.
    Bytes bgra(static_cast<std::size_t>(width) * height * 4);
    // A null rectangle selects the whole image, and the stride of width * 4 leaves no padding
    // between rows.
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(bgra.size()), bgra.data()))) return out;
    Bytes pixels(static_cast<std::size_t>(width) * height * 3);
    // BGRA stores alpha last, so the first three bytes of each pixel are kept: pixel 1 moves from
    // bytes 4-6 to bytes 3-5.
    for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i)
        std::copy_n(&bgra[i * 4], 3, &pixels[i * 3]);
    out = RgbFrame{static_cast<int>(width), static_cast<int>(height), std::move(pixels)};
    // Set only once the pixels are complete, so a failed decode leaves the caller's string
    // unchanged.
    if (formatOut != nullptr) *formatOut = FormatName(container);
    return out;
}

}  // namespace

RgbFrame DecodeWithWic(const std::string& path, std::string* formatOut) {
    // Declared first so that it is destroyed last: the interfaces below must be released before
    // CoUninitialize runs.
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmapDecoder> decoder;
    const std::wstring wide = fs::path(path).wstring();
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out()))) ||
        FAILED(factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder.Out())))
        return {};
    return FirstFrame(factory.Get(), decoder.Get(), formatOut);
}

// Takes the same WIC route as DecodeWithWic, but over bytes in memory instead of a file. WIC picks
// the decoder from the stream's contents, so the jpeg hint is not needed. Empty input or a failing
// step gives an empty frame.
RgbFrame DecodeWithAvcodec(const Bytes& file, bool /*jpeg*/) {
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    Bytes copy = file;
    if (copy.empty() ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out()))) ||
        FAILED(factory->CreateStream(stream.Out())) ||
        FAILED(stream->InitializeFromMemory(copy.data(), static_cast<DWORD>(copy.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.Out())))
        return {};
    return FirstFrame(factory.Get(), decoder.Get(), nullptr);
}

}  // namespace TarnTest
