// The deinterlacing filter plugin kind.
#pragma once

#include <tarn/Config.h>
#include <tarn/Guid.h>
#include <tarn/Plugin.h>
#include <tarn/VideoProcessor.h>

namespace Tarn {

// Type identifier of the deinterlacing filter kind: {2F421E4A-932C-4E68-9B7F-79B329C9ADFB}.
inline constexpr Guid DeintFilterPluginTypeId = Detail::GuidFromBytes(
    {0x4A, 0x1E, 0x42, 0x2F, 0x2C, 0x93, 0x68, 0x4E, 0x9B, 0x7F, 0x79, 0xB3, 0x29, 0xC9, 0xAD, 0xFB});

class TARN_API DeintFilter : public Plugin {
public:
    DeintFilter(const DeintFilter&);
    DeintFilter& operator=(const DeintFilter&);
    ~DeintFilter() override;

    // Holds nothing to release: returns at once.
    void Destroy() override;
    void GetPluginTypeId(Guid& id) override;

    // Prepares for frames of this size and colour space; result codes.
    virtual int Open(const VideoRes& res, unsigned int colorSpace) = 0;
    virtual int Close() = 0;
    // Deinterlaces one frame from src into dst, both of the opened size and colour space.
    virtual int Deinterlace(const unsigned char* src, unsigned char* dst) = 0;
    // Forgets the state carried between frames.
    virtual int Reset() = 0;

protected:
    DeintFilter();
};

}  // namespace Tarn
