// Image files are read whole and closed at once: nothing keeps them open while an image lives,
// after it is destroyed or after a failed load. GIF saves report what the encoder really wrote.
#include "ImageTestSupport.h"

#include <memory>
#include <ostream>

using namespace TarnTest;

namespace {

ImagePtr FromFrame(const RgbFrame& frame, unsigned char format) {
    ImagePtr image(Tarn::CreateImage(format));
    EXPECT_EQ(image->LoadFromRawFrame(frame.bgr.data(), frame.bgr.size(),
                                      RawDesc(frame.width, frame.height, Tarn::ColorSpaceRgb24)),
              1);
    return image;
}

// Replaces the file's contents, reads them back and deletes it: what failed, or empty.
std::string RewriteAndDelete(const std::string& path) {
    const Bytes replacement = {'r', 'e', 'w', 'r', 'i', 't', 't', 'e', 'n'};
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return "cannot be opened for writing";
        out.write(reinterpret_cast<const char*>(replacement.data()), static_cast<std::streamsize>(replacement.size()));
        out.close();
        if (!out) return "cannot be written";
    }
    if (ReadFile(path) != replacement) return "does not hold what was written";
    std::error_code ec;
    if (!fs::remove(path, ec)) return "cannot be deleted (" + ec.message() + ")";
    if (fs::exists(path, ec)) return "is still there after deletion";
    return {};
}

// A format of the table below (printed by its extension).
struct Format {
    unsigned char code;
};
void PrintTo(const Format& format, std::ostream* out) { *out << Extension(format.code); }

class ImageFiles : public ScratchDir, public ::testing::WithParamInterface<Format> {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::string why;
        const unsigned char format = GetParam().code;
        if (format == Tarn::ImageFormatGif && !PlatformWritesGif(&why)) GTEST_SKIP() << why;
        name_ = std::string("picture.") + Extension(format);
        ImagePtr source = FromFrame(Gradient(40, 30), format);
        ASSERT_EQ(source->SaveToFile(WPath(name_)), Tarn::ResultSucceeded);
        valid_ = ReadFile(Path(name_));
        ASSERT_FALSE(valid_.empty());
    }
    std::string name_;
    Bytes valid_;
};

TEST_P(ImageFiles, FreeWhileTheImageLives) {
    WriteFile(Path("copy"), valid_);
    ImagePtr reference(Tarn::CreateImage(Tarn::ImageFormatBmp));
    ASSERT_EQ(reference->LoadFromFile(WPath("copy")), 1);
    ImagePtr image(Tarn::CreateImage(Tarn::ImageFormatBmp));
    ASSERT_EQ(image->LoadFromFile(WPath(name_)), 1);
    EXPECT_EQ(RewriteAndDelete(Path(name_)), "");
    // The picture does not depend on the file it came from.
    const RgbFrame held = Held(*image);
    EXPECT_EQ(held.width, 40);
    EXPECT_EQ(held.bgr, Held(*reference).bgr);
    ASSERT_EQ(image->SetFormat(Tarn::ImageFormatPng), 1);
    EXPECT_EQ(image->SaveToFile(WPath("again.png")), Tarn::ResultSucceeded);
}

TEST_P(ImageFiles, FreeAfterDestroyImage) {
    {
        ImagePtr image(Tarn::CreateImage(Tarn::ImageFormatBmp));
        ASSERT_EQ(image->LoadFromFile(WPath(name_)), 1);
    }
    EXPECT_EQ(RewriteAndDelete(Path(name_)), "");
}

TEST_P(ImageFiles, FreeAfterAFailedLoad) {
    const Bytes truncated(valid_.begin(), valid_.begin() + static_cast<std::ptrdiff_t>(valid_.size() / 2));
    ImagePtr image(Tarn::CreateImage(Tarn::ImageFormatBmp));
    for (const char* name : {"half-1", "half-2"}) {
        WriteFile(Path(name), truncated);
        if (image->LoadFromFile(WPath(name)) == 1) {
            // Some decoders keep what half a file holds; the file is free all the same.
            EXPECT_NE(image->CreateBitmapHandle(), nullptr) << name;
        }
    }
    EXPECT_EQ(RewriteAndDelete(Path("half-1")), "") << "while the image lives";
    image.reset();
    EXPECT_EQ(RewriteAndDelete(Path("half-2")), "") << "after DestroyImage";
    // A name that is not there leaves nothing behind either.
    ImagePtr other(Tarn::CreateImage(Tarn::ImageFormatBmp));
    EXPECT_EQ(other->LoadFromFile(WPath("missing.bmp")), 0);
    EXPECT_FALSE(fs::exists(Path("missing.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageFiles,
                         ::testing::Values(Format{Tarn::ImageFormatBmp}, Format{Tarn::ImageFormatJpeg},
                                           Format{Tarn::ImageFormatPng}, Format{Tarn::ImageFormatTiff},
                                           Format{Tarn::ImageFormatGif}),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(Extension(info.param.code)); });

// A GIF save succeeds only with a file that decodes to the picture; where the platform's encoder
// writes none, the save fails and leaves no file.
class GifSaves : public ScratchDir {};

TEST_F(GifSaves, ReportWhatWasWritten) {
    std::string why;
    const bool writes = PlatformWritesGif(&why);
    ImagePtr image = FromFrame(FewColours(37, 23), Tarn::ImageFormatGif);
    const int result = image->SaveToFile(WPath("few.gif"));
    if (writes) {
        ASSERT_EQ(result, Tarn::ResultSucceeded);
        const RgbFrame decoded = DecodeWithPil(Path("few.gif"));
        EXPECT_EQ(decoded.width, 37);
        EXPECT_EQ(decoded.height, 23);
    } else {
        EXPECT_EQ(result, Tarn::ResultFailed) << why;
        EXPECT_TRUE(Entries().empty());
    }
}

}  // namespace
