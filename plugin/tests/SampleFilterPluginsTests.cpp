// The sample deinterlacing filter (samples/deint-plugin) and analytics plugin
// (samples/analytics-plugin), loaded and driven as a host does. The modules are the ones built in
// this tree, or those named by TARN_SAMPLE_DEINT_PLUGIN and TARN_SAMPLE_ANALYTICS_PLUGIN (built
// against an installed package).
#include "PluginTestSupport.h"

#include "samples/analytics-plugin/MotionAnalytics.h"

#include <tarn/DeintFilter.h>
#include <tarn/PluginLoader.h>
#include <tarn/Result.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace Tarn;
using TarnTest::TempDir;

#if defined(TARN_SAMPLE_DEINT_MODULE)
const char* const kBuiltDeint = TARN_SAMPLE_DEINT_MODULE;
const char* const kBuiltAnalytics = TARN_SAMPLE_ANALYTICS_MODULE;
#else
const char* const kBuiltDeint = nullptr;
const char* const kBuiltAnalytics = nullptr;
#endif

// A loader holding one sample module, loaded by its kind.
class SampleModule : public ::testing::Test {
protected:
    void Load(const char* variable, const char* built, const Guid& kind) {
        const char* module = TarnTest::SampleModule(variable, built);
        if (!module) GTEST_SKIP() << "the sample plugins are not built (TARN_BUILD_SAMPLES is off)";
        dir.AddModule(module, "sample.so");
        dir.AddFile("other.so", "no module");
        loader.SetDir(dir.LibraryPath(), L"*.so");
        ASSERT_EQ(loader.LoadFromTypeId(kind), ResultSucceeded);
        ASSERT_EQ(loader.GetPluginCount(), 1u);
        ASSERT_EQ(loader.GetUnavailablePluginDescVector().size(), 1u);
        desc = loader.GetPluginDesc(0);
        EXPECT_EQ(desc->TypeId, kind);
        EXPECT_EQ(desc->Reserved0[0], PluginRevisionMark[0]);
        EXPECT_EQ(desc->Reserved0[2], PluginInterfaceMajor);
    }

    TempDir dir;
    PluginLoader loader;
    const PluginDesc* desc = nullptr;
};

using SampleDeintPlugin = SampleModule;
using SampleAnalyticsPlugin = SampleModule;

// The line doubling of one plane, the slow way.
void DoublePlane(const unsigned char* src, unsigned char* dst, size_t rowBytes, int rows) {
    for (int row = 0; row < rows; ++row)
        for (size_t x = 0; x < rowBytes; ++x) dst[row * rowBytes + x] = src[(row & ~1) * rowBytes + x];
}

TEST_F(SampleDeintPlugin, DoublesTheTopFieldInEveryPlaneAlsoInPlace) {
    Load("TARN_SAMPLE_DEINT_PLUGIN", kBuiltDeint, DeintFilterPluginTypeId);
    if (IsSkipped() || HasFatalFailure()) return;
    std::unique_ptr<Plugin> plugin(loader.NewPlugin(desc->PluginId));
    ASSERT_NE(plugin, nullptr);
    auto* filter = dynamic_cast<DeintFilter*>(plugin.get());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->Deinterlace(nullptr, nullptr), ResultNotOpened);

    struct Case {
        unsigned int colorSpace;
        int width, height;
    } cases[] = {{ColorSpaceI420, 8, 6}, {ColorSpaceYv12, 4, 2}, {ColorSpaceYuyv, 6, 5},
                 {ColorSpaceRgb24, 3, 7}, {ColorSpaceRgb32, 5, 4}, {ColorSpaceI420, 2, 10}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        ASSERT_EQ(filter->Open({c.width, c.height}, c.colorSpace), ResultSucceeded) << c.colorSpace;
        const size_t w = static_cast<size_t>(c.width), luma = w * static_cast<size_t>(c.height);
        std::vector<unsigned char> src, want;
        if (c.colorSpace == ColorSpaceI420 || c.colorSpace == ColorSpaceYv12) {
            src.resize(luma * 3 / 2);
            for (auto& b : src) b = static_cast<unsigned char>(random());
            want.resize(src.size());
            DoublePlane(src.data(), want.data(), w, c.height);
            DoublePlane(src.data() + luma, want.data() + luma, w / 2, c.height / 2);
            DoublePlane(src.data() + luma * 5 / 4, want.data() + luma * 5 / 4, w / 2, c.height / 2);
        } else {
            const size_t pixel = c.colorSpace == ColorSpaceYuyv ? 2 : c.colorSpace == ColorSpaceRgb24 ? 3 : 4;
            src.resize(luma * pixel);
            for (auto& b : src) b = static_cast<unsigned char>(random());
            want.resize(src.size());
            DoublePlane(src.data(), want.data(), w * pixel, c.height);
        }
        std::vector<unsigned char> dst(src.size() + 16, 0xEE);
        ASSERT_EQ(filter->Deinterlace(src.data(), dst.data()), ResultSucceeded);
        EXPECT_EQ(std::vector<unsigned char>(dst.begin(), dst.begin() + static_cast<long>(src.size())), want);
        EXPECT_EQ(dst[src.size()], 0xEE);  // nothing beyond the frame
        std::vector<unsigned char> inPlace = src;
        ASSERT_EQ(filter->Deinterlace(inPlace.data(), inPlace.data()), ResultSucceeded);
        EXPECT_EQ(inPlace, want);
        EXPECT_EQ(filter->Reset(), ResultSucceeded);
        EXPECT_EQ(filter->Close(), ResultSucceeded);
    }
    EXPECT_EQ(filter->Open({5, 4}, ColorSpaceI420), ResultNotSupported);  // odd width
    EXPECT_EQ(filter->Open({4, 4}, 0x7777), ResultNotSupported);
    EXPECT_EQ(filter->Open({0, 4}, ColorSpaceRgb24), ResultInvalidParameter);
}

TEST_F(SampleAnalyticsPlugin, TheSharedInterfaceReachesThePluginAndDetectsChange) {
    Load("TARN_SAMPLE_ANALYTICS_PLUGIN", kBuiltAnalytics, SampleAnalytics::MotionPluginTypeId);
    if (IsSkipped() || HasFatalFailure()) return;
    std::unique_ptr<Plugin> plugin(loader.NewPlugin(0ull));
    ASSERT_NE(plugin, nullptr);
    // The host's copy of the interface and the module's agree across the module boundary.
    auto* motion = dynamic_cast<SampleAnalytics::MotionPlugin*>(plugin.get());
    ASSERT_NE(motion, nullptr);
    EXPECT_NE(dynamic_cast<MotionDetector*>(plugin.get()), nullptr);
    Guid type;
    plugin->GetPluginTypeId(type);
    EXPECT_EQ(type, SampleAnalytics::MotionPluginTypeId);

    unsigned int changed = 99;
    EXPECT_EQ(motion->Analyze(nullptr, changed), ResultNotOpened);
    EXPECT_EQ(motion->Open({10, 10}, ColorSpaceRgb24), ResultNotSupported);
    ASSERT_EQ(motion->Open({10, 10}, ColorSpaceI420), ResultSucceeded);
    std::vector<unsigned char> frame(150, 100);
    ASSERT_EQ(motion->Analyze(frame.data(), changed), ResultSucceeded);
    EXPECT_EQ(changed, 0u);  // nothing to compare with yet
    for (int i = 0; i < 7; ++i) frame[i * 3] = 200;  // 7 of 100 luma pixels change
    frame[120] = 0;                                 // chroma is not looked at
    frame[50] = 120;                                // below the threshold of 25
    ASSERT_EQ(motion->Analyze(frame.data(), changed), ResultSucceeded);
    EXPECT_EQ(changed, 70u);
    ASSERT_EQ(motion->Analyze(frame.data(), changed), ResultSucceeded);
    EXPECT_EQ(changed, 0u);
    ASSERT_EQ(motion->SetThreshold(10), ResultSucceeded);
    frame[50] = 135;
    ASSERT_EQ(motion->Analyze(frame.data(), changed), ResultSucceeded);
    EXPECT_EQ(changed, 10u);
    EXPECT_EQ(motion->SetThreshold(256), ResultInvalidParameter);
    plugin->Destroy();  // drops the previous frame and closes
    EXPECT_EQ(motion->Analyze(frame.data(), changed), ResultNotOpened);
    EXPECT_EQ(motion->Open({10, 10}, ColorSpaceYv12), ResultSucceeded);
}

}  // namespace
