// The sample codec plugin of samples/codec-plugin, loaded as a host loads it. The module is the one
// built in this tree, or the one named by TARN_SAMPLE_CODEC_PLUGIN (built against an installed
// package).
#include "PluginTestSupport.h"

#include <tarn/Codec.h>
#include <tarn/PluginLoader.h>
#include <tarn/Result.h>
#include <tarn/Stream.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace Tarn;
using TarnTest::TempDir;

const char* SampleModule() {
#if defined(TARN_SAMPLE_CODEC_MODULE)
    return TarnTest::SampleModule("TARN_SAMPLE_CODEC_PLUGIN", TARN_SAMPLE_CODEC_MODULE);
#else
    return TarnTest::SampleModule("TARN_SAMPLE_CODEC_PLUGIN", nullptr);
#endif
}

// A frame record carrying the payload, without a trailer.
std::vector<unsigned char> Frame(const std::vector<unsigned char>& payload) {
    // The vector starts zeroed, so header fields not set below are 0. The payload follows directly
    // after HeaderSize bytes.
    std::vector<unsigned char> bytes(Stream::HeaderSize + payload.size(), 0);
    auto* frame = reinterpret_cast<Stream*>(bytes.data());
    frame->Tag = Stream::RecordTag;
    frame->PayloadSize = static_cast<unsigned int>(payload.size());
    std::copy(payload.begin(), payload.end(), bytes.begin() + Stream::HeaderSize);
    return bytes;
}
// A view into the vector, valid only while the vector lives and is not resized.
const Stream* AsStream(const std::vector<unsigned char>& bytes) {
    return reinterpret_cast<const Stream*>(bytes.data());
}

// Gives each test its own directory and loader, with the sample as the one loaded module. A skip
// or a failed ASSERT in SetUp keeps the test body from running, so the tests may rely on plugin 0
// being there.
class SampleCodecPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        const char* module = SampleModule();
        if (!module) GTEST_SKIP() << "the sample plugin is not built (TARN_BUILD_SAMPLES is off)";
        // The copy ends in .so whatever the built file is called, so the pattern given to SetDir
        // matches it.
        dir.AddModule(module, "sample-codec.so");
        loader.SetDir(dir.LibraryPath(), L"*.so");
        ASSERT_EQ(loader.LoadAll(), ResultSucceeded);
        ASSERT_EQ(loader.GetPluginCount(), 1u);
        ASSERT_TRUE(loader.GetUnavailablePluginDescVector().empty());
    }

    // Members are destroyed in reverse order: the loader goes before the directory that holds its
    // module file.
    TempDir dir;
    PluginLoader loader;
};

TEST_F(SampleCodecPlugin, OffersOneCodec) {
    const PluginDesc* desc = loader.GetPluginDesc(0);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->Name, "Sample Pass-Through Codec");
    EXPECT_EQ(desc->TypeId, CodecPluginTypeId);
    EXPECT_EQ(desc->PluginId.ToString(), L"{6D0B1E27-53A4-4C8E-9A61-2F7D5C3B8E14}");
    const unsigned char mark[4] = {PluginRevisionMark[0], PluginRevisionMark[1], PluginInterfaceMajor,
                                   PluginInterfaceMinor};
    EXPECT_EQ(std::memcmp(desc->Reserved0, mark, 4), 0);  // written by FillPluginDesc

    std::unique_ptr<Plugin> plugin(loader.NewPlugin(desc->PluginId));
    ASSERT_NE(plugin, nullptr);
    Guid id;
    plugin->GetPluginId(id);
    EXPECT_EQ(id, desc->PluginId);
    plugin->GetPluginTypeId(id);
    EXPECT_EQ(id, CodecPluginTypeId);
    EXPECT_EQ(plugin->Create(), ResultSucceeded);
    EXPECT_NE(dynamic_cast<Codec*>(plugin.get()), nullptr);
    EXPECT_NE(dynamic_cast<VideoDecoder*>(plugin.get()), nullptr);
}

TEST_F(SampleCodecPlugin, DecodesFramesOfTheOpenedSizeAndColourSpace) {
    std::unique_ptr<Plugin> plugin(loader.NewPlugin(0ull));
    ASSERT_NE(plugin, nullptr);
    auto* codec = dynamic_cast<Codec*>(plugin.get());
    auto* decoder = dynamic_cast<VideoDecoder*>(plugin.get());
    ASSERT_TRUE(codec && decoder);

    // The resolution starts as 0 by 0, for which PictureBytes gives 0, and Open reports that as
    // not supported.
    EXPECT_EQ(codec->Open(), ResultNotSupported);  // no resolution yet
    ASSERT_EQ(decoder->SetResolution({4, 2}), ResultSucceeded);
    ASSERT_EQ(codec->Open(), ResultSucceeded);  // I420 without the option
    EXPECT_EQ(decoder->GetColorSpace(), ColorSpaceI420);
    EXPECT_EQ(decoder->SetResolution({8, 8}), ResultAlreadyOpened);

    // One I420 picture of 4 by 2 takes 8 * 3 / 2 = 12 bytes.
    std::vector<unsigned char> picture(12);
    std::iota(picture.begin(), picture.end(), 1);
    const std::vector<unsigned char> frame = Frame(picture);
    // The fill value and the 99 are markers: they show which bytes Decode wrote and that it set
    // written itself.
    std::vector<unsigned char> out(64, 0xEE);
    size_t written = 99;
    ASSERT_EQ(decoder->Decode(AsStream(frame), out.data(), out.size(), written), ResultSucceeded);
    EXPECT_EQ(written, 12u);
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 12), picture);
    EXPECT_EQ(out[12], 0xEE);  // nothing beyond the picture

    // Payloads one byte short of and one byte over the 12 expected, then a correct frame with a
    // destination one byte too small.
    struct Bad {
        std::vector<unsigned char> frame;
        size_t dstSize;
        int result;
    } bad[] = {
        {Frame(std::vector<unsigned char>(11)), 64, ResultUnknownFormat},
        {Frame(std::vector<unsigned char>(13)), 64, ResultUnknownFormat},
        {frame, 11, ResultNotEnoughMemory},
    };
    for (const Bad& b : bad) {
        // Set again for each case, so that the 0 below must come from the failing call.
        written = 99;
        EXPECT_EQ(decoder->Decode(AsStream(b.frame), out.data(), b.dstSize, written), b.result);
        EXPECT_EQ(written, 0u);
    }
    // Decode checks the tag before the payload size, so the correct size of this frame does not
    // help it.
    std::vector<unsigned char> untagged = frame;
    untagged[0] = 0;
    EXPECT_EQ(decoder->Decode(AsStream(untagged), out.data(), out.size(), written), ResultInvalidParameter);
    EXPECT_EQ(decoder->Decode(nullptr, out.data(), out.size(), written), ResultInvalidParameter);

    // The colour-space option is read when the codec opens.
    ASSERT_EQ(codec->Close(), ResultSucceeded);
    EXPECT_EQ(decoder->Decode(AsStream(frame), out.data(), out.size(), written), ResultNotOpened);
    // Options travel as raw bytes; the codec wants exactly the 4 bytes of an unsigned int in host
    // byte order.
    unsigned int rgb24 = ColorSpaceRgb24;
    codec->SetOption(1, reinterpret_cast<unsigned char*>(&rgb24), sizeof rgb24);
    ASSERT_EQ(codec->Open(), ResultSucceeded);
    EXPECT_EQ(decoder->GetColorSpace(), ColorSpaceRgb24);
    // The resolution outlived Close, so a picture is now 8 * 3 = 24 bytes and the 12-byte I420
    // frame no longer fits.
    EXPECT_EQ(decoder->Decode(AsStream(frame), out.data(), out.size(), written), ResultUnknownFormat);
    const std::vector<unsigned char> rgbFrame = Frame(std::vector<unsigned char>(24, 7));
    EXPECT_EQ(decoder->Decode(AsStream(rgbFrame), out.data(), out.size(), written), ResultSucceeded);
    EXPECT_EQ(written, 24u);

    // An option of the wrong size, or a colour space the codec does not take, keeps it closed.
    codec->Close();
    unsigned char oneByte = 1;
    // Open compares the option's size before it looks at the value, hence a different result from
    // the unknown colour space below.
    codec->SetOption(1, &oneByte, 1);
    EXPECT_EQ(codec->Open(), ResultInvalidParameter);
    unsigned int unknown = 0x12345;
    codec->SetOption(1, reinterpret_cast<unsigned char*>(&unknown), sizeof unknown);
    EXPECT_EQ(codec->Open(), ResultNotSupported);
    plugin->Destroy();  // drops the options: I420 again
    // Succeeds without another SetResolution, so Destroy has left the resolution in place.
    EXPECT_EQ(codec->Open(), ResultSucceeded);
    EXPECT_EQ(decoder->GetColorSpace(), ColorSpaceI420);
}

}  // namespace
