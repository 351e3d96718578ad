/// @file
/// The deinterlacing filter plugin kind.
#pragma once

#include <tarn/Config.h>
#include <tarn/Guid.h>
#include <tarn/Plugin.h>
#include <tarn/VideoProcessor.h>

namespace Tarn {

/// Type identifier of the deinterlacing filter kind: {2F421E4A-932C-4E68-9B7F-79B329C9ADFB}.
inline constexpr Guid DeintFilterPluginTypeId = Detail::GuidFromBytes(
    {0x4A, 0x1E, 0x42, 0x2F, 0x2C, 0x93, 0x68, 0x4E, 0x9B, 0x7F, 0x79, 0xB3, 0x29, 0xC9, 0xAD, 0xFB});

/// A deinterlacing filter plugin; a filter module derives from it. One thread at a time.
class TARN_API DeintFilter : public Plugin {
public:
    DeintFilter(const DeintFilter&);             ///< Nothing to copy.
    DeintFilter& operator=(const DeintFilter&);  ///< Nothing to copy; returns *this.
    ~DeintFilter() override;                     ///< Virtual, as Plugin's.

    /// Holds nothing to release: returns at once.
    void Destroy() override;
    /// Gives DeintFilterPluginTypeId.
    void GetPluginTypeId(Guid& id) override;

    /// Prepares for frames of this size (pixels) and colour space (ColorSpaceI420, ...); a result
    /// code.
    virtual int Open(const VideoRes& res, unsigned int colorSpace) = 0;
    /// Ends the use begun by Open; a result code.
    virtual int Close() = 0;
    /// Deinterlaces one frame from src into dst, both of the opened size and colour space; a result
    /// code.
    virtual int Deinterlace(const unsigned char* src, unsigned char* dst) = 0;
    /// Forgets the state carried between frames; a result code.
    virtual int Reset() = 0;

protected:
    DeintFilter();  ///< For derived classes.
};

}  // namespace Tarn
