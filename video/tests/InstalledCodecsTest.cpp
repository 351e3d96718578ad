// The installed codec list: the Video for Windows codecs on Windows, libavcodec's video codecs by
// their handler codes elsewhere.
#include <gtest/gtest.h>

#include <tarn/VideoProcessor.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <list>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned int Code(const char (&c)[5]) {
    return static_cast<unsigned char>(c[0]) | (static_cast<unsigned char>(c[1]) << 8) |
           (static_cast<unsigned char>(c[2]) << 16) | (static_cast<unsigned>(static_cast<unsigned char>(c[3])) << 24);
}

bool Contains(const std::list<unsigned int>& list, unsigned int code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

TEST(InstalledCodecs, HandlerCodesOfTheInstalledCodecs) {
    std::list<unsigned int> codecs;
    Tarn::VideoProcessor::GetInstalledCodecList(codecs);
    ASSERT_FALSE(codecs.empty());
    // Every entry is a four-character code of printable characters, listed once.
    std::set<unsigned int> seen;
    for (unsigned int code : codecs) {
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isprint(static_cast<int>((code >> (8 * i)) & 0xFF))) << std::hex << code;
        EXPECT_TRUE(seen.insert(code).second) << std::hex << code;
    }
#if defined(_WIN32)
    // Video for Windows codecs that come with the system (and with Wine).
    for (const unsigned int code : {Code("mrle"), Code("msvc"), Code("cvid")}) {
#else
    // Every FFmpeg build has these decoders, listed under the usual AVI handler codes.
    for (const unsigned int code : {Code("H264"), Code("MJPG"), Code("FMP4"), Code("mpg2")}) {
#endif
        EXPECT_TRUE(Contains(codecs, code)) << std::hex << code;
    }
    // Still-image formats are not video codecs of the registry.
    EXPECT_FALSE(Contains(codecs, Code("PNG ")));
}

TEST(InstalledCodecs, AppendsInAStableOrder) {
    std::list<unsigned int> codecs{7};
    Tarn::VideoProcessor::GetInstalledCodecList(codecs);
    ASSERT_GT(codecs.size(), 1u);
    EXPECT_EQ(codecs.front(), 7u);
    const std::vector<unsigned int> once(std::next(codecs.begin()), codecs.end());
    Tarn::VideoProcessor::GetInstalledCodecList(codecs);
    ASSERT_EQ(codecs.size(), 1 + 2 * once.size());
    std::vector<unsigned int> all(codecs.begin(), codecs.end());
    EXPECT_EQ(all[0], 7u);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), all.begin() + 1));
    EXPECT_TRUE(std::equal(once.begin(), once.end(), all.begin() + 1 + static_cast<std::ptrdiff_t>(once.size())));
}

#if defined(__linux__)
bool Mapped(const char* name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

// A program that never asks for the codec list does not load libavcodec (and what it brings).
// CTest runs each case in a process of its own; run together with the other cases of this
// program, an earlier one may have loaded it already.
TEST(InstalledCodecs, LibavcodecIsLoadedOnFirstUse) {
    ASSERT_TRUE(Mapped("libtarn-platform-common"));
    if (Mapped("libavcodec")) GTEST_SKIP() << "libavcodec was loaded by an earlier test of this process";
    std::list<unsigned int> codecs;
    Tarn::VideoProcessor::GetInstalledCodecList(codecs);
    EXPECT_FALSE(codecs.empty());
    EXPECT_TRUE(Mapped("libavcodec"));
}
#endif

}  // namespace
