// A sample analytics plugin module: a motion detector that compares each frame's luma with the
// frame before. Copy this folder to start an analytics plugin of your own, with an interface of
// your own in place of MotionAnalytics.h.
#include "MotionAnalytics.h"

#include <tarn/Result.h>

#include <new>
#include <vector>

namespace {

constexpr Tarn::Guid kPluginId = Tarn::Guid::FromString(L"{E15A3C08-7B94-4D26-9F1E-08C6B3A5D274}");

class FrameDifferenceMotion final : public SampleAnalytics::MotionPlugin {
public:
    // --- Plugin: Destroy drops the previous frame, as Close does; the object stays usable.
    int Create() override { return Tarn::ResultSucceeded; }
    void Destroy() override { Close(); }
    void GetPluginId(Tarn::Guid& id) override { id = kPluginId; }

    // --- MotionPlugin
    int Open(const Tarn::VideoRes& res, unsigned int colorSpace) override {
        if (open_) return Tarn::ResultAlreadyOpened;
        if (colorSpace != Tarn::ColorSpaceI420 && colorSpace != Tarn::ColorSpaceYv12) return Tarn::ResultNotSupported;
        if (res.Width <= 0 || res.Height <= 0) return Tarn::ResultInvalidParameter;
        // The vector's allocation may throw; no exception may leave the module.
        try {
            previous_.assign(static_cast<size_t>(res.Width) * static_cast<size_t>(res.Height), 0);
        } catch (const std::bad_alloc&) {
            return Tarn::ResultNotEnoughMemory;
        }
        havePrevious_ = false;
        open_ = true;
        return Tarn::ResultSucceeded;
    }
    int Close() override {
        open_ = false;
        havePrevious_ = false;
        std::vector<unsigned char>().swap(previous_);
        return Tarn::ResultSucceeded;
    }
    int SetThreshold(int threshold) override {
        if (threshold < 0 || threshold > 255) return Tarn::ResultInvalidParameter;
        threshold_ = threshold;
        return Tarn::ResultSucceeded;
    }
    int Analyze(const unsigned char* frame, unsigned int& changed) override {
        changed = 0;
        if (!open_) return Tarn::ResultNotOpened;
        if (!frame) return Tarn::ResultInvalidParameter;
        size_t count = 0;
        for (size_t i = 0; i < previous_.size(); ++i) {
            const int difference = frame[i] - previous_[i];
            if (havePrevious_ && (difference > threshold_ || -difference > threshold_)) ++count;
            previous_[i] = frame[i];
        }
        changed = static_cast<unsigned int>(count * 1000 / previous_.size());
        havePrevious_ = true;
        return Tarn::ResultSucceeded;
    }

private:
    std::vector<unsigned char> previous_;
    int threshold_ = 25;
    bool havePrevious_ = false;
    bool open_ = false;
};

Tarn::Plugin* CreatePlugin() { return new (std::nothrow) FrameDifferenceMotion; }

}  // namespace

TARN_PLUGIN_EXPORT int GetPluginDesc(Tarn::PluginDesc* desc) {
    return Tarn::FillPluginDesc(desc, "Sample Frame-Difference Motion", SampleAnalytics::MotionPluginTypeId,
                                kPluginId, &CreatePlugin);
}
