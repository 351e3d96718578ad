// Image::LoadFromFile on GIF files of any bytes (the harness is in ImageTarget.h).
// Coverage: image/Image.cpp platform/posix/Imaging.cpp platform/posix/ImagingGif.cpp platform/posix/ImagingQuantize.cpp
#include "ImageTarget.h"

TARN_IMAGE_FUZZ_TARGET(Tarn::ImageFormatGif, std::string_view("GIF87a", 6), std::string_view("GIF89a", 6))
