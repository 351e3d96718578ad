// The operating system's video codec registry, as the Video for Windows ICInfo call presents it.
#pragma once

#include <cstdint>
#include <vector>

namespace Tarn::Platform {

constexpr std::uint32_t IcTypeVideo = 0x63646976;  // "vidc"

struct CodecInfo {
    std::uint32_t fccType;
    std::uint32_t fccHandler;  // four-character code, first character in the lowest byte
};

// Non-zero when info now describes the index-th installed codec of the type; zero when there is
// no codec at that index (and none after it).
int ICInfo(std::uint32_t type, std::uint32_t index, CodecInfo& info);

#if !defined(_WIN32)
// The handler codes of the video codecs of the libavcodec named by soname, loaded for the call;
// empty when it cannot be loaded. ICInfo enumerates the build's libavcodec once, on first use.
std::vector<std::uint32_t> EnumerateVideoCodecs(const char* soname);
#endif

}  // namespace Tarn::Platform
