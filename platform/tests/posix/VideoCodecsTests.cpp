// The codec registry on POSIX: libavcodec loaded at run time.
#include "platform/VideoCodecs.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/version.h>
}

#include <string>
#include <vector>

namespace {

using Tarn::Platform::CodecInfo;
using Tarn::Platform::EnumerateVideoCodecs;
using Tarn::Platform::ICInfo;
using Tarn::Platform::IcTypeVideo;

std::vector<std::uint32_t> Registry() {
    std::vector<std::uint32_t> codes;
    CodecInfo info{};
    for (std::uint32_t i = 0; ICInfo(IcTypeVideo, i, info) != 0; ++i) {
        EXPECT_EQ(info.fccType, IcTypeVideo);
        codes.push_back(info.fccHandler);
    }
    return codes;
}

TEST(VideoCodecRegistry, WithoutLibavcodecTheRegistryIsEmpty) {
    EXPECT_TRUE(EnumerateVideoCodecs("libtarn-test-no-such-library.so.0").empty());
    // A library that loads but is not libavcodec.
    EXPECT_TRUE(EnumerateVideoCodecs("libc.so.6").empty());
}

TEST(VideoCodecRegistry, EnumeratesTheBuildsLibavcodec) {
    const std::vector<std::uint32_t> codes = Registry();
    ASSERT_FALSE(codes.empty());
    // The registry is the build's libavcodec, by its soname.
    const std::string soname = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
    EXPECT_EQ(EnumerateVideoCodecs(soname.c_str()), codes);
    CodecInfo info{};
    EXPECT_EQ(ICInfo(IcTypeVideo, static_cast<std::uint32_t>(codes.size()), info), 0);
    EXPECT_EQ(ICInfo(0x63646961 /* "aidc" */, 0, info), 0);
}

}  // namespace
