// Still images and bitmap files. Argument: a folder to write into.
#include <tarn/Bitmap.h>
#include <tarn/Image.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Check.h"

int main(int argc, char** argv) {
    EXAMPLE_CHECK(argc == 2);
    const std::wstring folder = Tarn::Utf8ToWide(argv[1]);
    const std::wstring png = folder + L"/example.png";
    const std::wstring bmp = folder + L"/example.bmp";
    std::remove(Tarn::WideToUtf8(png).c_str());

    //! [image]
    std::vector<unsigned char> frame(16 * 8 * 3 / 2, 0x80);  // a grey 16x8 I420 frame
    Tarn::VideoRawDesc desc{};
    desc.Width = 16;
    desc.Height = 8;
    desc.ColorSpace = Tarn::ColorSpaceI420;
    Tarn::Image* image = Tarn::CreateImage(Tarn::ImageFormatPng);   // the caller's object
    const int loaded = image->LoadFromRawFrame(frame.data(), frame.size(), desc);  // 1
    const int saved = image->SaveToFile(png);  // ResultSucceeded; an existing file is never replaced
    Tarn::DestroyImage(image);                 // image is null afterwards
    //! [image]
    EXAMPLE_CHECK(loaded == 1 && saved == Tarn::ResultSucceeded && image == nullptr);

    //! [bitmap]
    std::vector<unsigned char> pixels(4 * 2 * 4, 0x40);  // 4x2, 32 bits per pixel, bottom row first
    const int written = Tarn::WriteBitmapFile(bmp.c_str(), pixels.data(), 4, 2, 32, 1);  // 1
    //! [bitmap]
    EXAMPLE_CHECK(written == 1);
    std::remove(Tarn::WideToUtf8(png).c_str());
    std::remove(Tarn::WideToUtf8(bmp).c_str());
    return 0;
}
