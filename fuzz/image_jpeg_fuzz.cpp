// Image::LoadFromFile on JPEG files of any bytes (the harness is in ImageTarget.h).
// Coverage: image/Image.cpp platform/posix/Imaging.cpp platform/posix/ImagingJpeg.cpp
#include "ImageTarget.h"

TARN_IMAGE_FUZZ_TARGET(Tarn::ImageFormatJpeg, std::string_view("\xFF\xD8\xFF", 3))
