// Converting and turning raw frames.
#include <tarn/VideoProcessor.h>

#include <vector>

#include "Check.h"

int main() {
    //! [convert]
    const Tarn::VideoRes res{4, 2};                       // even sizes
    std::vector<unsigned char> rgb(4 * 2 * 3, 0xFF);      // white, bytes B G R
    std::vector<unsigned char> i420(4 * 2 * 3 / 2);       // Y plane, then U, then V
    const int ok = Tarn::VideoProcessor::Convert(rgb.data(), Tarn::ColorSpaceRgb24, res, i420.data(),
                                                 Tarn::ColorSpaceI420);
    // ok == 1; every Y byte is 235, every U and V byte 128
    //! [convert]
    EXAMPLE_CHECK(ok == 1 && i420[0] == 235 && i420[8] == 128 && i420[10] == 128);

    //! [flip]
    // Bitmap rows are padded to 4 bytes: a 3-pixel row is 12 bytes, not 9.
    std::vector<unsigned char> bitmap(12 * 2, 0);
    bitmap[0] = 7;                                          // first byte of the top row
    Tarn::VideoProcessor::FlipImage(bitmap.data(), Tarn::ColorSpaceRgb24, 3, 2);  // now in the bottom row
    //! [flip]
    EXAMPLE_CHECK(bitmap[12] == 7 && bitmap[0] == 0);
    return 0;
}
