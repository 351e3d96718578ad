// The Video for Windows codec registry (msvfw32's ICInfo).
#include "platform/VideoCodecs.h"

#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>
#include <vfw.h>

namespace Tarn::Platform {

int ICInfo(std::uint32_t type, std::uint32_t index, CodecInfo& info) {
    ICINFO record{};
    record.dwSize = sizeof record;
    if (!::ICInfo(type, index, &record)) return 0;
    info.fccType = record.fccType;
    info.fccHandler = record.fccHandler;
    return 1;
}

}  // namespace Tarn::Platform
