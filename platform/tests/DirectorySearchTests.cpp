#include "platform/DirectorySearch.h"

#include <tarn/Text.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using Tarn::Platform::DirectoryEntry;
using Tarn::Platform::DirectorySearch;
using Tarn::Platform::MatchesFileMask;

// Names compare as the file system does: case-sensitive on POSIX, not on Windows.
#if defined(_WIN32)
constexpr bool kCaseSensitive = false;
#else
constexpr bool kCaseSensitive = true;
#endif

TEST(FileMask, WindowsWildcardRules) {
    struct Case {
        const wchar_t* mask;
        const wchar_t* name;
        bool matches;
    } cases[] = {
        // "*.*" and "*" take every name, with or without a dot.
        {L"*.*", L"codec", true},
        {L"*.*", L"codec.so", true},
        {L"*.*", L".hidden", true},
        {L"*.*", L"..", true},
        {L"*", L"a.b.c", true},
        // "*." takes the names without a dot.
        {L"*.", L"codec", true},
        {L"*.", L"codec.so", false},
        {L"*.", L".hidden", false},
        {L"a*.", L"abc", true},
        {L"a*.", L"a.b", false},
        {L"a*.b", L"a.b", true},
        // A '*' before a dot runs to a dot, the last one included.
        {L"*.txt", L"a.txt", true},
        {L"*.txt", L"a.b.txt", true},
        {L"*.txt", L".txt", true},
        {L"*.txt", L"a.txt.bak", false},
        {L"*.txt", L"atxt", false},
        {L"*.so*", L"codec.so", true},
        {L"*.so*", L"libc.so.6", true},
        {L"*.so*", L"codec.dll", false},
        // '?' is one character, or none at a dot or the end.
        {L"a?", L"a", true},
        {L"a?", L"ab", true},
        {L"a?", L"abc", false},
        {L"a??.b", L"a.b", true},
        {L"a??.b", L"abc.b", true},
        {L"a??.b", L"abcd.b", false},
        {L"?.txt", L".txt", true},
        {L"?.txt", L"ab.txt", false},
        {L"c?dec.so", L"codec.so", true},
        {L"c?dec.so", L"cdec.so", false},
        // A dot before a wildcard or at the end may also stand for the end of the name.
        {L"abc.*", L"abc", true},
        {L"abc.*", L"abc.def", true},
        {L"abc.*", L"abcd", false},
        {L"abc.", L"abc", true},
        {L"abc.?", L"abc", true},
        // Characters compare as the file system does.
        {L"codec.so", L"codec.so", true},
        {L"*.SO", L"codec.so", !kCaseSensitive},
        {L"Codec.so", L"codec.so", !kCaseSensitive},
        {L"CODEC.SO", L"codec.so", !kCaseSensitive},
        {L"codec.so", L"codec.so.1", false},
        {L"", L"codec", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches)
            << Tarn::WideToUtf8(c.mask) << " on " << Tarn::WideToUtf8(c.name);
}

TEST(DirectorySearch, DeliversMatchingEntriesOfOneDirectory) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tarn-search-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub.so");
    for (const char* name : {"a.so", "b.txt", "c.so.1"}) std::ofstream(dir / name) << "x";
    std::ofstream(dir / "sub.so" / "nested.so") << "x";
    std::wstring base = dir.wstring();
    for (wchar_t& c : base)
        if (c == L'/') c = L'\\';

    const auto search = [](const std::wstring& pattern) {
        std::set<std::wstring> found;
        DirectorySearch s;
        DirectoryEntry entry;
        for (bool more = s.First(pattern, entry); more; more = s.Next(entry))
            found.insert(entry.Name + (entry.IsDirectory ? L"/" : L""));
        return found;
    };
    EXPECT_EQ(search(base + L"\\*.so"), (std::set<std::wstring>{L"a.so", L"sub.so/"}));
    EXPECT_EQ(search(base + L"\\*.*"),
              (std::set<std::wstring>{L"./", L"../", L"a.so", L"b.txt", L"c.so.1", L"sub.so/"}));
    EXPECT_EQ(search(base + L"/b.txt"), (std::set<std::wstring>{L"b.txt"}));  // '/' works too
    EXPECT_EQ(search(base + L"\\sub.so\\*"), (std::set<std::wstring>{L"./", L"../", L"nested.so"}));
    EXPECT_TRUE(search(base + L"\\*.dll").empty());
    EXPECT_TRUE(search(base + L"\\missing\\*.*").empty());
    EXPECT_TRUE(search(base + L"\\").empty());  // no mask

    // A mask alone searches the current directory.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(search(L"*.so"), (std::set<std::wstring>{L"a.so", L"sub.so/"}));
    EXPECT_EQ(search(L"sub.so\\*.so"), (std::set<std::wstring>{L"nested.so"}));
    fs::current_path(before);

    // Next after the end, and Close twice, are harmless.
    DirectorySearch s;
    DirectoryEntry entry;
    ASSERT_TRUE(s.First(base + L"\\a.so", entry));
    EXPECT_FALSE(s.Next(entry));
    EXPECT_FALSE(s.Next(entry));
    s.Close();
    s.Close();
    EXPECT_FALSE(s.Next(entry));
    fs::remove_all(dir);
}

#if !defined(_WIN32)
// On POSIX the entries come in the byte order of their names, whatever order the file system keeps.
TEST(DirectorySearch, DeliversNamesSortedByTheirBytes) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tarn-search-order-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Created in an order of their own: upper before lower case, digits, a dot, bytes above 0x7F.
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) names.push_back("m" + std::to_string((i * 37) % 60) + (i % 3 ? ".so" : "_x.so"));
    for (const char* odd : {"Z.so", "a.so", "_.so", ".so", "\xc3\xa9.so", "\xff.so", "B.so", "b.so", "0.so"})
        names.push_back(odd);
    for (const std::string& name : names) std::ofstream(dir / name) << "x";
    std::vector<std::string> want = names;
    want.push_back(".");
    want.push_back("..");
    std::sort(want.begin(), want.end());

    std::vector<std::string> got;
    std::wstring base = dir.wstring();
    for (wchar_t& c : base)
        if (c == L'/') c = L'\\';
    DirectorySearch s;
    DirectoryEntry entry;
    for (bool more = s.First(base + L"\\*", entry); more; more = s.Next(entry)) got.push_back(Tarn::WideToUtf8(entry.Name));
    EXPECT_EQ(got, want);
    fs::remove_all(dir);
}
#endif

#if !defined(_WIN32)  // (symbolic links need privileges on Windows)
// A link is delivered as what it points at: a link to a directory is a directory, a link to a file
// or a dangling one is not; none of them ends the search.
TEST(DirectorySearch, LinksCountAsWhatTheyPointAt) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tarn-links-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub.so");
    std::ofstream(dir / "file.so") << "x";
    fs::create_symlink(dir / "file.so", dir / "to-file.so");
    fs::create_directory_symlink(dir / "sub.so", dir / "to-dir.so");
    fs::create_symlink("sub.so", dir / "relative-dir.so");
    fs::create_symlink(dir / "missing.so", dir / "dangling.so");
    fs::create_symlink(dir / "to-dir.so", dir / "to-link-to-dir.so");

    std::set<std::wstring> found;
    DirectorySearch s;
    DirectoryEntry entry;
    for (bool more = s.First(Tarn::Utf8ToWide(dir.string()) + L"\\*.so", entry); more; more = s.Next(entry))
        found.insert(entry.Name + (entry.IsDirectory ? L"/" : L""));
    EXPECT_EQ(found, (std::set<std::wstring>{L"dangling.so", L"file.so", L"relative-dir.so/", L"sub.so/",
                                             L"to-dir.so/", L"to-file.so", L"to-link-to-dir.so/"}));
    fs::remove_all(dir);
}
#endif

}  // namespace
