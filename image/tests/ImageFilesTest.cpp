// Bitmap files and image files against what may stand at a path: files with their permissions,
// links, devices, FIFOs, directories, missing directories.
#include "image/tests/ImageTestSupport.h"

#include <algorithm>
#include <memory>

#if !defined(_WIN32)
#  include <sys/stat.h>
#endif

namespace {

using namespace TarnTest;

// Runs saves and loads against paths that already hold something other than a plain new file,
// inside a scratch directory. Two write paths with opposite rules are covered: WriteInfoBitmap
// replaces a regular file in place, while SaveToFile on a picture refuses a name that is taken.
// The save tests end by comparing the sorted directory listing, so a stray or partial file fails
// them even when the return codes are right.
class ImageFiles : public ScratchDir {
protected:
    ImagePtr Picture(unsigned char format) {
        // The load is checked with EXPECT_EQ because gtest's ASSERT macros return void and cannot
        // be used in a function that returns a value.
        ImagePtr image(Tarn::CreateImage(format));
        const RgbFrame frame = Gradient(16, 8);
        EXPECT_EQ(image->LoadFromRawFrame(frame.bgr.data(), frame.bgr.size(), RawDesc(16, 8, Tarn::ColorSpaceRgb24)), 1);
        return image;
    }
};

// WriteBitmapFile(path, info, bits): 1 or 0, without the overloads that answer 1 whatever happened.
int WriteInfoBitmap(const std::wstring& path) {
    // A row of 3 pixels at 24 bits takes 9 bytes, padded to 12; two rows make 24 bytes.
    Bytes bits(24, 7);
    BITMAPINFO* info = Tarn::CreateBitmapInfoStruct(3, 2, 24, 1);
    const int result = Tarn::WriteBitmapFile(path.c_str(), info, bits.data());
    LocalFree(info);
    return result;
}

TEST_F(ImageFiles, BitmapFilesReplaceOnlyRegularFiles) {
    fs::create_directory(Path("dir.bmp"));
    WriteFile(Path("old.bmp"), Bytes(100, 'o'));
    const struct {
        std::string path;
        int result;
    } cases[] = {
        {"new.bmp", 1},
        {"old.bmp", 1},            // replaced
        {"dir.bmp", 0},            // a directory stays
        {"missing/x.bmp", 0},      // no such directory
    };
    for (const auto& c : cases) EXPECT_EQ(WriteInfoBitmap(WPath(c.path)), c.result) << c.path;
    // 54 bytes of headers plus 24 of pixels. The old file had 100, so a write that did not cut it
    // short would leave 100 here.
    EXPECT_EQ(ReadFile(Path("old.bmp")).size(), 78u);
    EXPECT_TRUE(fs::is_directory(Path("dir.bmp")));
    std::vector<std::string> names = Entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dir.bmp", "new.bmp", "old.bmp"}));
}

TEST_F(ImageFiles, SavedImagesNeverTakeAnExistingPlace) {
    fs::create_directory(Path("dir.png"));
    ImagePtr image = Picture(Tarn::ImageFormatPng);
    EXPECT_EQ(image->SaveToFile(WPath("dir.png")), Tarn::ResultFileOpenFailed);
    EXPECT_TRUE(fs::is_empty(Path("dir.png")));
    // A missing directory gives ResultFailed, distinct from the ResultFileOpenFailed of a taken
    // name.
    EXPECT_EQ(image->SaveToFile(WPath("missing/x.png")), Tarn::ResultFailed);
#if defined(_WIN32)
    EXPECT_NE(image->SaveToFile(L"NUL"), Tarn::ResultSucceeded);
#else
    // A device or FIFO is something that exists: refused at once (a FIFO is not even opened).
    EXPECT_EQ(image->SaveToFile(L"/dev/null"), Tarn::ResultFileOpenFailed);
    // Nobody holds the other end, so a blocking open for writing would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo(Path("fifo.png").c_str(), 0600), 0);
    EXPECT_EQ(image->SaveToFile(WPath("fifo.png")), Tarn::ResultFileOpenFailed);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
#endif
    std::vector<std::string> names = Entries();
    std::sort(names.begin(), names.end());
#if defined(_WIN32)
    EXPECT_EQ(names, (std::vector<std::string>{"dir.png"}));
#else
    EXPECT_EQ(names, (std::vector<std::string>{"dir.png", "fifo.png"}));
#endif
}

#if !defined(_WIN32)

TEST_F(ImageFiles, BitmapReplacementKeepsPermissionsAndFollowsLinks) {
    WriteFile(Path("private.bmp"), Bytes(10, 'p'));
    // With 0600 a file recreated under a usual umask would show up as a wider mode, such as 0644.
    ASSERT_EQ(::chmod(Path("private.bmp").c_str(), 0600), 0);
    // The relative target resolves against the link's own directory.
    fs::create_symlink("private.bmp", Path("link.bmp"));
    EXPECT_EQ(WriteInfoBitmap(WPath("link.bmp")), 1);
    EXPECT_TRUE(fs::is_symlink(Path("link.bmp")));
    EXPECT_EQ(ReadFile(Path("private.bmp")).size(), 78u);
    struct stat st {};
    ASSERT_EQ(::stat(Path("private.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A device is written into, never replaced by a regular file.
    EXPECT_EQ(WriteInfoBitmap(L"/dev/null"), 1);
    // Opening this device succeeds and writing fails, so a result taken from the open alone would
    // wrongly be 1.
    EXPECT_EQ(WriteInfoBitmap(L"/dev/full"), 0);  // no room: the failure is reported
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    std::vector<std::string> names = Entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.bmp", "private.bmp"}));
}

TEST_F(ImageFiles, LoadingReadsOnlyRegularFiles) {
    ImagePtr image = Picture(Tarn::ImageFormatBmp);
    ASSERT_EQ(image->SaveToFile(WPath("ok.bmp")), Tarn::ResultSucceeded);
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", Path("link-to-fifo"));
    fs::create_symlink("ok.bmp", Path("link-to-ok"));
    // Links are judged by what they lead to: one loads, the other is refused. Reading /dev/zero to
    // its end would never finish, and opening the FIFO without a writer would block.
    const struct {
        std::string path;
        int result;
    } cases[] = {{Path("ok.bmp"), 1},       {Path("link-to-ok"), 1}, {Path("fifo"), 0},    {Path("link-to-fifo"), 0},
                 {"/dev/zero", 0},          {"/dev/null", 0},        {Path(""), 0},        {Path("none"), 0}};
    for (const auto& c : cases) EXPECT_EQ(image->LoadFromFile(Tarn::Utf8ToWide(c.path)), c.result) << c.path;
}

#endif

}  // namespace
