// Image::LoadFromFile on TIFF files of any bytes (the harness is in ImageTarget.h).
// Coverage: image/Image.cpp platform/posix/Imaging.cpp platform/posix/ImagingTiff.cpp
#include "ImageTarget.h"

TARN_IMAGE_FUZZ_TARGET(Tarn::ImageFormatTiff, std::string_view("II*\0", 4), std::string_view("MM\0*", 4))
