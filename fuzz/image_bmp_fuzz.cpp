// Image::LoadFromFile on BMP files of any bytes (the harness is in ImageTarget.h).
// Coverage: image/Image.cpp platform/posix/Imaging.cpp platform/posix/ImagingBmp.cpp
#include "ImageTarget.h"

TARN_IMAGE_FUZZ_TARGET(Tarn::ImageFormatBmp, std::string_view("BM", 2))
