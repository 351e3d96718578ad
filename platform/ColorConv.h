// The I420 to YUY2 conversion routine of the colour-conversion module.
#pragma once

#include <tarn/Config.h>

namespace Tarn::Platform {

// Converts the source rectangle of an I420 frame into the destination rectangle of a YUY2 frame.
// The source frame is srcWidth x srcHeight pixels with a Y row pitch of srcPitch bytes, followed by
// the U plane (rows srcPitch / 2 bytes apart) at src + srcPitch * srcHeight and the V plane
// (srcPitch * srcHeight) / 4 bytes after the U plane. Destination rows are dstPitch bytes apart.
// The two rectangles must have the same size and lie inside their frames; the copy works on pixel
// pairs and row pairs, so a leftover column or row of an odd-sized rectangle is not written, and
// rectangle left and top edges must be even. Returns 0 on success (an empty rectangle converts
// nothing), non-zero for null pointers or rectangles that do not fit.
int I420toYUY2(unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, int dstLeft, int dstTop,
               int dstRectWidth, int dstRectHeight, const unsigned char* src, int srcWidth, int srcHeight,
               int srcPitch, int srcLeft, int srcTop, int srcRectWidth, int srcRectHeight);

}  // namespace Tarn::Platform
