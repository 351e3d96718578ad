// Image::LoadFromFile on PNG files of any bytes (the harness is in ImageTarget.h).
// Coverage: image/Image.cpp platform/posix/Imaging.cpp platform/posix/ImagingPng.cpp
#include "ImageTarget.h"

TARN_IMAGE_FUZZ_TARGET(Tarn::ImageFormatPng, std::string_view("\x89PNG\r\n\x1a\n", 8))
