// The interface that the sample analytics plugin and its hosts share. The library's analytics
// classes declare nothing but a destructor and no plugin kind, so a host and its analytics plugins
// agree on an interface of their own, in a header both build with, such as this one:
//  - a class derived from Tarn::Plugin (so that the loader can make and delete it) and from the
//    analytics class it stands for, with the kind's own type identifier;
//  - only pure or inline virtual operations: neither side links the other, so each builds its own
//    copy of the class's virtual table and type information;
//  - default visibility for the class (SAMPLE_ANALYTICS_SHARED), even in modules built with hidden
//    symbols: a host's dynamic_cast to the interface (and a catch of an exception type declared
//    beside it) must find the plugin's type information equal to its own. GCC's standard library
//    compares type information by name and copes without; one that compares addresses (libc++)
//    needs the symbol visible;
//  - appended operations only, once modules are out: a host calls them by their place.
#pragma once

#include <tarn/Analytics.h>
#include <tarn/Guid.h>
#include <tarn/Plugin.h>
#include <tarn/VideoProcessor.h>

#if defined(__GNUC__) && !defined(_WIN32)
#  define SAMPLE_ANALYTICS_SHARED __attribute__((visibility("default")))
#else
#  define SAMPLE_ANALYTICS_SHARED
#endif

namespace SampleAnalytics {

// The type identifier of this plugin kind: the descriptor's TypeId and GetPluginTypeId's answer, so
// that a host finds these plugins with PluginLoader::LoadFromTypeId.
inline constexpr Tarn::Guid MotionPluginTypeId = Tarn::Guid::FromString(L"{4B7D2E90-6A1C-4F35-8E27-C3D95A10F6B2}");

// A motion detector over the luma of I420 or YV12 frames (their first Width x Height bytes).
class SAMPLE_ANALYTICS_SHARED MotionPlugin : public Tarn::Plugin, public Tarn::MotionDetector {
public:
    void GetPluginTypeId(Tarn::Guid& id) override { id = MotionPluginTypeId; }

    // Frames of this size and colour space; a result code.
    virtual int Open(const Tarn::VideoRes& res, unsigned int colorSpace) = 0;
    virtual int Close() = 0;
    // A luma difference above threshold (0 to 255) counts as a change; 25 until set.
    virtual int SetThreshold(int threshold) = 0;
    // Compares the frame with the one before (the first frame is compared with nothing and gives 0):
    // changed receives the changed pixels per thousand.
    virtual int Analyze(const unsigned char* frame, unsigned int& changed) = 0;
};

}  // namespace SampleAnalytics
