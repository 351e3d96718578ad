// Stream guards: holding a stream back until an intra frame, and integrity codes.
#include <tarn/GopChecker.h>
#include <tarn/Stream.h>
#include <tarn/Watermarker.h>

#include <cstring>
#include <vector>

#include "Check.h"

int main() {
    //! [gop]
    Tarn::Stream frame{};                  // a header only, no payload
    frame.Tag = Tarn::Stream::RecordTag;
    frame.FrameKind = 1;
    frame.GopFlag = 1;
    Tarn::GopChecker checker;
    checker.BlockStreamIfNeeded(&frame);   // the stream is on hold now
    frame.FrameType = 1;
    const int passed = checker.CanPushTheStream(&frame);   // 0: held back
    frame.FrameType = 2;                   // an intra frame at the start of a group
    const int resumed = checker.CanPushTheStream(&frame);  // 1: passes, the hold ends
    //! [gop]
    EXAMPLE_CHECK(passed == 0 && resumed == 1);

    //! [watermark]
    Tarn::Watermarker marker;
    std::vector<unsigned char> data{'r', 'e', 'c', 'o', 'r', 'd'};
    unsigned char* code = nullptr;
    if (marker.GetCode(data.data(), data.size(), code)) {
        data.insert(data.end(), code, code + marker.GetCodeSize());  // the code after the data
    }
    delete[] code;                                       // whatever the result
    const int damaged = marker.IsDamaged(data.data(), data.size());  // 0: intact
    data[0] = 'R';
    const int damagedNow = marker.IsDamaged(data.data(), data.size());  // 1
    //! [watermark]
    EXAMPLE_CHECK(damaged == 0 && damagedNow == 1);
    return 0;
}
