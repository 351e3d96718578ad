// A sample codec plugin module: a pass-through video decoder. Its frames already carry raw
// pictures, so decoding copies a frame's payload into the caller's buffer. Copy this file to start
// a codec plugin of your own; give it a new PluginId and a name of its own.
#include <tarn/Codec.h>
#include <tarn/Plugin.h>
#include <tarn/Result.h>
#include <tarn/Stream.h>
#include <tarn/VideoProcessor.h>

#include <cstring>
#include <new>

namespace {

// This plugin's own identifier: make a new one for a plugin of your own.
constexpr Tarn::Guid kPluginId = Tarn::Guid::FromString(L"{6D0B1E27-53A4-4C8E-9A61-2F7D5C3B8E14}");
static_assert(kPluginId.Bytes[0] == 0x27, "the text is read when the module is compiled");

// Option 1 (4 bytes, an unsigned int in host byte order): the colour space of the pictures the
// frames carry. Without it the codec opens for I420.
constexpr unsigned int kOptionColorSpace = 1;

// Bytes of one raw picture with packed rows; 0 for a colour space or size this codec does not take.
size_t PictureBytes(unsigned int colorSpace, const Tarn::VideoRes& res) {
    if (res.Width <= 0 || res.Height <= 0) return 0;
    const size_t pixels = static_cast<size_t>(res.Width) * static_cast<size_t>(res.Height);
    const bool even = res.Width % 2 == 0 && res.Height % 2 == 0;
    switch (colorSpace) {
    case Tarn::ColorSpaceI420:
    case Tarn::ColorSpaceYv12: return even ? pixels * 3 / 2 : 0;
    case Tarn::ColorSpaceYuyv: return res.Width % 2 == 0 ? pixels * 2 : 0;
    case Tarn::ColorSpaceRgb24: return pixels * 3;
    case Tarn::ColorSpaceRgb32: return pixels * 4;
    default: return 0;
    }
}

class PassThroughDecoder final : public Tarn::Codec, public Tarn::VideoDecoder {
public:
    // --- Plugin
    int Create() override {
        Close();
        return Tarn::ResultSucceeded;
    }
    void GetPluginId(Tarn::Guid& id) override { id = kPluginId; }

    // --- Codec: Open reads the options that are set.
    int Open() override {
        if (open_) return Tarn::ResultAlreadyOpened;
        unsigned int colorSpace = Tarn::ColorSpaceI420;
        size_t size = 0;
        if (const unsigned char* option = GetOption(kOptionColorSpace, &size)) {
            if (size != sizeof colorSpace) return Tarn::ResultInvalidParameter;
            std::memcpy(&colorSpace, option, sizeof colorSpace);
        }
        const size_t bytes = PictureBytes(colorSpace, res_);
        if (bytes == 0) return Tarn::ResultNotSupported;
        colorSpace_ = colorSpace;
        pictureBytes_ = bytes;
        open_ = true;
        return Tarn::ResultSucceeded;
    }
    int Close() override {
        open_ = false;
        pictureBytes_ = 0;
        return Tarn::ResultSucceeded;
    }
    int Flush() override { return open_ ? Tarn::ResultSucceeded : Tarn::ResultNotOpened; }

    // --- VideoCodec
    int SetResolution(const Tarn::VideoRes& res) override {
        if (open_) return Tarn::ResultAlreadyOpened;
        if (res.Width <= 0 || res.Height <= 0) return Tarn::ResultInvalidParameter;
        res_ = res;
        return Tarn::ResultSucceeded;
    }
    int GetResolution(Tarn::VideoRes& res) const override {
        res = res_;
        return Tarn::ResultSucceeded;
    }
    unsigned int GetColorSpace() const override { return colorSpace_; }

    // --- VideoDecoder: the payload is the picture; it must be exactly one picture of the opened size.
    int Decode(const Tarn::Stream* frame, unsigned char* dst, size_t dstSize, size_t& written) override {
        written = 0;
        if (!open_) return Tarn::ResultNotOpened;
        if (!frame || !dst || frame->Tag != Tarn::Stream::RecordTag) return Tarn::ResultInvalidParameter;
        if (frame->PayloadSize != pictureBytes_) return Tarn::ResultUnknownFormat;
        if (dstSize < pictureBytes_) return Tarn::ResultNotEnoughMemory;
        std::memcpy(dst, frame->Payload(), pictureBytes_);
        written = pictureBytes_;
        return Tarn::ResultSucceeded;
    }

private:
    Tarn::VideoRes res_{0, 0};
    unsigned int colorSpace_ = Tarn::ColorSpaceI420;
    size_t pictureBytes_ = 0;
    bool open_ = false;
};

// Every object is deleted by the host through Plugin's virtual destructor, before it unloads us.
// No exception may leave the module: new (std::nothrow) gives null instead of throwing.
Tarn::Plugin* CreatePlugin() { return new (std::nothrow) PassThroughDecoder; }

}  // namespace

// The module's one entry point. The host has zeroed the record; FillPluginDesc fills it (the name
// is checked to fit when this is compiled) and marks it with the interface revision of the headers.
TARN_PLUGIN_EXPORT int GetPluginDesc(Tarn::PluginDesc* desc) {
    return Tarn::FillPluginDesc(desc, "Sample Pass-Through Codec", Tarn::CodecPluginTypeId, kPluginId, &CreatePlugin);
}
