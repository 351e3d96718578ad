/*
 * Appends each video codec's handler code to the caller's list, asking ICInfo by rising index
 * until it returns 0.
 */
#include <tarn/VideoProcessor.h>

#include "platform/VideoCodecs.h"

namespace Tarn {

void VideoProcessor::GetInstalledCodecList(std::list<unsigned int>& codecs) {
    Platform::CodecInfo info{};
    for (std::uint32_t index = 0; Platform::ICInfo(Platform::IcTypeVideo, index, info) != 0; ++index) {
        codecs.push_back(info.fccHandler);
    }
}

}  // namespace Tarn
