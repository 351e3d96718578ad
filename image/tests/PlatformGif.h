// Whether the platform's GIF encoder writes a picture that decodes again: on Windows GDI+ itself,
// asked directly (Wine's writes a header without a picture); elsewhere the library's own encoder,
// which does. Tests of GIF files skip, with the reason, where the platform cannot write them.
#pragma once

#include <string>

#if defined(_WIN32)
#  include <windows.h>
#  include <objidl.h>
#  include <gdiplus.h>

#  include <vector>
#endif

namespace TarnTest {

#if defined(_WIN32)

namespace PlatformGifDetail {

namespace Gp = Gdiplus::DllExports;

// A 16x8 picture of four colours saved as GIF into memory and decoded again.
inline std::string GifEncoderProblem() {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return "GDI+ does not start";
    std::string problem;
    constexpr int kWidth = 16, kHeight = 8;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i / 24) % 2 ? 0xFF : static_cast<unsigned char>(i % 3 * 0x7F);
    Gdiplus::GpBitmap* bitmap = nullptr;
    UINT count = 0, bytes = 0;
    CLSID gif{};
    bool found = false;
    if (Gp::GdipGetImageEncodersSize(&count, &bytes) == Gdiplus::Ok && count > 0) {
        std::vector<unsigned char> block(bytes);
        auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(block.data());
        if (Gp::GdipGetImageEncoders(count, bytes, codecs) == Gdiplus::Ok) {
            for (UINT i = 0; i < count && !found; ++i) {
                if (IsEqualGUID(codecs[i].FormatID, Gdiplus::ImageFormatGIF)) {
                    gif = codecs[i].Clsid;
                    found = true;
                }
            }
        }
    }
    IStream* stream = nullptr;
    if (!found) {
        problem = "GDI+ has no GIF encoder";
    } else if (Gp::GdipCreateBitmapFromScan0(kWidth, kHeight, kWidth * 3, PixelFormat24bppRGB, pixels.data(), &bitmap) !=
               Gdiplus::Ok) {
        problem = "GDI+ makes no bitmap";
    } else if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        problem = "no memory stream";
    } else if (Gp::GdipSaveImageToStream(bitmap, stream, &gif, nullptr) != Gdiplus::Ok) {
        problem = "GDI+'s GIF encoder reports failure";
    } else {
        STATSTG stat{};
        const LARGE_INTEGER start{};
        Gdiplus::GpBitmap* decoded = nullptr;
        UINT w = 0, h = 0;
        stream->Stat(&stat, STATFLAG_NONAME);
        if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
            Gp::GdipCreateBitmapFromStream(stream, &decoded) != Gdiplus::Ok ||
            Gp::GdipGetImageWidth(decoded, &w) != Gdiplus::Ok || Gp::GdipGetImageHeight(decoded, &h) != Gdiplus::Ok ||
            w != kWidth || h != kHeight) {
            problem = "GDI+'s GIF encoder writes no picture (a " + std::to_string(stat.cbSize.QuadPart) +
                      "-byte file that does not decode to 16x8)";
        }
        if (decoded != nullptr) Gp::GdipDisposeImage(decoded);
    }
    if (stream != nullptr) stream->Release();
    if (bitmap != nullptr) Gp::GdipDisposeImage(bitmap);
    Gdiplus::GdiplusShutdown(token);
    return problem;
}

}  // namespace PlatformGifDetail

// why receives the reason when not.
inline bool PlatformWritesGif(std::string* why = nullptr) {
    static const std::string problem = PlatformGifDetail::GifEncoderProblem();
    if (why != nullptr) *why = problem;
    return problem.empty();
}

#else

inline bool PlatformWritesGif(std::string* why = nullptr) {
    if (why != nullptr) why->clear();
    return true;
}

#endif

}  // namespace TarnTest
