// A sample deinterlacing filter plugin module: line doubling. Of each interlaced frame it keeps
// the top field (the even rows) and repeats every even row in the odd row below it, in every
// plane. Copy this file to start a filter of your own; give it a new PluginId and a name of its own.
#include <tarn/DeintFilter.h>
#include <tarn/Plugin.h>
#include <tarn/Result.h>
#include <tarn/VideoProcessor.h>

#include <cstring>
#include <new>

namespace {

constexpr Tarn::Guid kPluginId = Tarn::Guid::FromString(L"{9C3E5A71-0D42-4B8F-A6E3-51F0C2D7B948}");

// One plane of a frame: where it starts, its rows and the bytes of each row.
struct Plane {
    size_t offset, rowBytes;
    int rows;
};

class LineDoublingDeint final : public Tarn::DeintFilter {
public:
    // --- Plugin: nothing to prepare beyond what Open does.
    int Create() override { return Tarn::ResultSucceeded; }
    void GetPluginId(Tarn::Guid& id) override { id = kPluginId; }

    // --- DeintFilter
    // Frames of this size and colour space, rows packed (no padding): I420 and YV12 (even width and
    // height), YUYV (even width), RGB24, RGB32.
    int Open(const Tarn::VideoRes& res, unsigned int colorSpace) override {
        if (res.Width <= 0 || res.Height <= 0) return Tarn::ResultInvalidParameter;
        const size_t w = static_cast<size_t>(res.Width);
        const int h = res.Height;
        const size_t luma = w * static_cast<size_t>(h);
        planeCount_ = 1;
        switch (colorSpace) {
        case Tarn::ColorSpaceI420:
        case Tarn::ColorSpaceYv12:
            if (res.Width % 2 || res.Height % 2) return Tarn::ResultNotSupported;
            planes_[0] = {0, w, h};
            planes_[1] = {luma, w / 2, h / 2};
            planes_[2] = {luma + luma / 4, w / 2, h / 2};
            planeCount_ = 3;
            break;
        case Tarn::ColorSpaceYuyv:
            if (res.Width % 2) return Tarn::ResultNotSupported;
            planes_[0] = {0, w * 2, h};
            break;
        case Tarn::ColorSpaceRgb24: planes_[0] = {0, w * 3, h}; break;
        case Tarn::ColorSpaceRgb32: planes_[0] = {0, w * 4, h}; break;
        default: return Tarn::ResultNotSupported;
        }
        open_ = true;
        return Tarn::ResultSucceeded;
    }
    int Close() override {
        open_ = false;
        return Tarn::ResultSucceeded;
    }
    // src and dst each hold one frame of the opened size; dst may be src itself (in place), but the
    // two must not overlap otherwise.
    int Deinterlace(const unsigned char* src, unsigned char* dst) override {
        if (!open_) return Tarn::ResultNotOpened;
        if (!src || !dst) return Tarn::ResultInvalidParameter;
        for (int p = 0; p < planeCount_; ++p) {
            const Plane& plane = planes_[p];
            for (int row = 0; row < plane.rows; row += 2) {
                const unsigned char* from = src + plane.offset + static_cast<size_t>(row) * plane.rowBytes;
                unsigned char* to = dst + plane.offset + static_cast<size_t>(row) * plane.rowBytes;
                if (to != from) std::memcpy(to, from, plane.rowBytes);
                if (row + 1 < plane.rows) std::memcpy(to + plane.rowBytes, from, plane.rowBytes);
            }
        }
        return Tarn::ResultSucceeded;
    }
    // Line doubling carries nothing from one frame to the next.
    int Reset() override { return open_ ? Tarn::ResultSucceeded : Tarn::ResultNotOpened; }

private:
    Plane planes_[3] = {};
    int planeCount_ = 0;
    bool open_ = false;
};

Tarn::Plugin* CreatePlugin() { return new (std::nothrow) LineDoublingDeint; }

}  // namespace

TARN_PLUGIN_EXPORT int GetPluginDesc(Tarn::PluginDesc* desc) {
    return Tarn::FillPluginDesc(desc, "Sample Line-Doubling Deint", Tarn::DeintFilterPluginTypeId, kPluginId,
                                &CreatePlugin);
}
