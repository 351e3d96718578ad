/*
 * Tests the plugin loader against real module files: which files it keeps, what it reports about
 * the rest, and when modules and plugin objects are released. The larger tests share a fixture
 * that fills a temporary directory and points a loader at it without loading, so each test picks
 * its own load call. Outcomes are read from three sides: the loader's index and its list of
 * unavailable files, the process's own view of which modules are loaded, and the created and live
 * counters kept inside the test modules. Each load call replaces the outcome of the one before, so
 * counts, descriptors and counters belong to the latest load.
 */
#include "PluginTestSupport.h"

#include "platform/DirectorySearch.h"

#include <tarn/Codec.h>
#include <tarn/DeintFilter.h>
#include <tarn/PluginLoader.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Tarn;
using TarnTest::fs::path;
using TarnTest::IsModuleLoaded;
using TarnTest::LoadedModule;
using TarnTest::TempDir;

// Builds identifiers that share their first 15 bytes and differ in the last, so a lookup has to
// compare all 16 bytes to tell them apart.
Guid TestPluginId(unsigned char last) {
    Guid id;
    const unsigned char bytes[16] = {0x51, 0x7A, 0x10, 0x3C, 0x88, 0x02, 0x4D, 0x41,
                                     0x9E, 0x33, 0x5B, 0x60, 0x01, 0x02, 0x03, last};
    std::memcpy(id.Bytes, bytes, 16);
    return id;
}
const Guid kCodecId = TestPluginId(1);
const Guid kDeintId = TestPluginId(2);
const Guid kDupId = TestPluginId(7);

// The 26 letters and 5 digits make 31 bytes, which leaves room for a terminating zero in the
// 32-byte Name field. The next constant has one digit more and fills the field with no terminator.
const char* const kName31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
const char* const kName32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

// Indexes reports by file so that tests need not know their order. emplace refuses a key it
// already holds, so a file reported a second time fails the running test, and the first report
// stays in the map.
std::map<std::wstring, UnavailablePluginDesc> ByFileName(const std::vector<UnavailablePluginDesc>& list) {
    std::map<std::wstring, UnavailablePluginDesc> out;
    for (const auto& entry : list) EXPECT_TRUE(out.emplace(entry.FileName, entry).second) << "twice";
    return out;
}

// The length is bounded by the field size because a 32-byte name has no terminating zero. A null
// descriptor yields "(none)", so a comparison fails with readable text instead of crashing.
std::string NameOf(const PluginDesc* desc) {
    return desc ? std::string(desc->Name, strnlen(desc->Name, sizeof desc->Name)) : std::string("(none)");
}

// A copy of the codec module that the dynamic loader rejects: its header names another machine.
std::string ForeignMachine() {
    std::ifstream in(TARN_TEST_MODULE_CODEC, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
#if defined(_WIN32)
    // The PE file header's Machine, behind the "PE\0\0" signature at e_lfanew: x86-64 <-> ARM64.
    EXPECT_GT(bytes.size(), 0x40u);
    std::uint32_t pe = 0;
    // Copied rather than read through a cast pointer, since the bytes of a string carry no
    // alignment promise for a 32-bit integer.
    std::memcpy(&pe, bytes.data() + 0x3C, 4);
    EXPECT_LT(pe + 6, bytes.size());
    const size_t at = pe + 4;
    // The field is little-endian: x86-64 is 0x8664, stored as 64 86, and ARM64 is 0xAA64, stored
    // as 64 AA. The low byte is the same for both, so swapping the high byte changes the machine.
    bytes[at] = 0x64;
    bytes[at + 1] = static_cast<char>(bytes[at + 1] == static_cast<char>(0x86) ? 0xAA : 0x86);
#else
    EXPECT_GT(bytes.size(), 20u);
    bytes[18] = static_cast<char>(bytes[18] == 0x3E ? 0xB7 : 0x3E);  // e_machine: x86-64 <-> AArch64
    // Both machine numbers, 0x3E and 0xB7, fit in one byte, so the high byte of this little-endian
    // field is zero either way.
    bytes[19] = 0;
#endif
    return bytes;
}

// Keeps the first 200 bytes of a real module, so the file starts like one but lacks the contents
// its headers describe. The buffer is sized beforehand because read fills existing bytes and does
// not grow the string.
std::string Truncated() {
    std::ifstream in(TARN_TEST_MODULE_CODEC, std::ios::binary);
    std::string bytes(200, '\0');
    in.read(bytes.data(), 200);
    return bytes;
}

// A plugin directory with every kind of entry the loader meets.
class LoaderDir : public ::testing::Test {
protected:
    // Prepares the files and the directory setting but loads nothing. The empty mask lets all
    // names through, including those without a module's ending.
    void SetUp() override {
        dir.AddModule(TARN_TEST_MODULE_CODEC, "codec.so");
        dir.AddModule(TARN_TEST_MODULE_DEINT, "deint.so");
        dir.AddModule(TARN_TEST_MODULE_DECLINING, "declining.so");
        dir.AddModule(TARN_TEST_MODULE_NO_CREATE, "no_create.so");
        dir.AddModule(TARN_TEST_MODULE_NULL_CREATE, "null_create.so");
        dir.AddModule(TARN_TEST_MODULE_NULL_CREATE_FULL, "null_create_full.so");
        dir.AddModule(TARN_TEST_MODULE_NO_ENTRY, "no_entry.so");
        dir.AddFile("readme.txt", "not a module\n");
        dir.AddFile("empty.so", "");
        dir.AddFile("truncated.so", Truncated());
        dir.AddFile("foreign.so", ForeignMachine());
        // A directory with a module's name: the ending alone must not get an entry loaded or
        // reported.
        dir.AddDir("fake.so");
#if !defined(_WIN32)
        ASSERT_EQ(::mkfifo((dir / "pipe.so").c_str(), 0600), 0);  // opening it to read would block
#endif
        dir.AddDir("sub");
        // A good module one level down. It would load if the search descended into subdirectories,
        // so finding it not loaded shows that the search stays at the top level.
        TarnTest::fs::copy_file(TARN_TEST_MODULE_CODEC, dir / "sub" / "nested.so");
        loader.SetDir(dir.LibraryPath(), L"");
    }

    // Entries that LoadAll reports for this directory: every file but the two usable modules (there
    // is no FIFO on Windows).
#if defined(_WIN32)
    static constexpr size_t kReported = 9;
#else
    // Five modules that load but are refused (declining, no_create, null_create, null_create_full,
    // no_entry), four files that are no usable module (readme, empty, truncated, foreign), and the
    // FIFO: 5 + 4 + 1 = 10. Adding an entry to SetUp means changing this number and the Windows
    // one.
    static constexpr size_t kReported = 10;
#endif

    // Members are destroyed in reverse order, so the loader unloads its modules while the
    // directory object still exists. Keep dir declared before loader.
    TempDir dir;
    PluginLoader loader;
};

TEST(PluginLoader, FreshLoaderIsEmpty) {
    PluginLoader loader;
    EXPECT_EQ(loader.GetPluginCount(), 0u);
    // With nothing loaded, index 0 is already past the end. Out-of-range indexes and unknown
    // identifiers are answered with null, not with an error or an exception.
    EXPECT_EQ(loader.GetPluginDesc(0), nullptr);
    EXPECT_EQ(loader.NewPlugin(0ull), nullptr);
    EXPECT_EQ(loader.NewPlugin(kCodecId), nullptr);
    EXPECT_TRUE(loader.GetUnavailablePluginDescVector().empty());
}

TEST_F(LoaderDir, LoadAllKeepsUsableModulesAndReportsEveryOtherFile) {
    ASSERT_EQ(loader.LoadAll(), ResultSucceeded);
    ASSERT_EQ(loader.GetPluginCount(), 2u);
    // Keyed by name so that the checks do not depend on which module got index 0. The pointers
    // come from the loader and are used here before any further load or unload.
    std::map<std::string, const PluginDesc*> kept;
    for (unsigned long long i = 0; i < 2; ++i) kept[NameOf(loader.GetPluginDesc(i))] = loader.GetPluginDesc(i);
    ASSERT_EQ(kept.count("Test Codec"), 1u);
    ASSERT_EQ(kept.count("Test Deinterlacer"), 1u);
    EXPECT_EQ(kept["Test Codec"]->TypeId, CodecPluginTypeId);
    EXPECT_EQ(kept["Test Codec"]->PluginId, kCodecId);
    EXPECT_EQ(kept["Test Deinterlacer"]->TypeId, DeintFilterPluginTypeId);
    // Index 2 is the first one past the end when two plugins are kept. The descriptor and the new
    // object are null, and the file name below is empty.
    EXPECT_EQ(loader.GetPluginDesc(2), nullptr);
    EXPECT_EQ(loader.NewPlugin(2ull), nullptr);
    for (unsigned long long i = 0; i < 2; ++i)
        EXPECT_EQ(loader.GetPluginFileName(i), NameOf(loader.GetPluginDesc(i)) == "Test Codec" ? L"codec.so" : L"deint.so");
    EXPECT_EQ(loader.GetPluginFileName(2), L"");

    const auto& list = loader.GetUnavailablePluginDescVector();
    struct Want {
        int result;
        std::wstring name, reason;  // reason: the whole text, or its start when it ends in ": "
    };
    // The two modules whose CreatePlugin gives null are the rows with a name and
    // ResultNotSupported, because their descriptor had been read before the trial. The other rows
    // expect an empty name.
    std::map<std::wstring, Want> expected = {
        {L"declining.so", {ResultFailed, L"", L"GetPluginDesc declined"}},
        {L"no_create.so", {ResultFailed, L"", L"no CreatePlugin"}},
        {L"null_create.so", {ResultNotSupported, Utf8ToWide(kName31), L"CreatePlugin gave null"}},
        // all 32 bytes, no further
        {L"null_create_full.so", {ResultNotSupported, Utf8ToWide(kName32), L"CreatePlugin gave null"}},
        {L"no_entry.so", {ResultFailed, L"", L"no GetPluginDesc entry point"}},
        {L"readme.txt", {ResultFailed, L"", L"not a module: "}},
        {L"empty.so", {ResultFailed, L"", L"not a module: "}},
        {L"truncated.so", {ResultFailed, L"", L"not a module: "}},
        {L"foreign.so", {ResultFailed, L"", L"not a module: "}},
    };
#if !defined(_WIN32)
    expected.emplace(L"pipe.so", Want{ResultFailed, L"", L"not a regular file"});
#endif
    const auto reports = ByFileName(list);
    EXPECT_EQ(reports.size(), kReported);
    EXPECT_EQ(reports.size(), expected.size());  // no report for ".", "..", "sub" or "fake.so"
    // The sizes match and each expected name is looked up here, so together the checks also rule
    // out a report for an unexpected file.
    for (const auto& [name, want] : expected) {
        const auto it = reports.find(name);
        // Must be fatal: the lines below dereference the iterator.
        ASSERT_NE(it, reports.end()) << WideToUtf8(name);
        EXPECT_EQ(it->second.Result, want.result) << WideToUtf8(name);
        EXPECT_EQ(it->second.PluginName, want.name) << WideToUtf8(name);
        const std::wstring& reason = it->second.Reason;
        // A trailing space marks a reason that goes on with text from the system, which differs
        // between platforms. Then the report must begin with the 14 characters of "not a module: "
        // and be longer than that. back() needs a non-empty string, so each row must give a
        // reason.
        if (want.reason.back() == L' ')
            EXPECT_TRUE(reason.size() > want.reason.size() && reason.rfind(want.reason, 0) == 0) << WideToUtf8(reason);
        else
            EXPECT_EQ(reason, want.reason) << WideToUtf8(name);
    }

    // The reports follow the order of the directory search.
    std::vector<std::wstring> searchOrder;
    Platform::DirectorySearch search;
    Platform::DirectoryEntry entry;
    // Next runs only after First has found an entry. The search also meets the kept modules, and
    // the lookup in expected leaves those out, so what remains can be compared with the reports
    // one to one.
    for (bool found = search.First(dir.LibraryPath() + L"\\*.*", entry); found; found = search.Next(entry))
        if (expected.count(entry.Name)) searchOrder.push_back(entry.Name);
    std::vector<std::wstring> reportOrder;
    for (const auto& report : list) reportOrder.push_back(report.FileName);
    EXPECT_EQ(reportOrder, searchOrder);

    // Only the kept modules stay loaded; each was created once on trial and that object is gone.
    EXPECT_TRUE(IsModuleLoaded(dir / "codec.so"));
    EXPECT_TRUE(IsModuleLoaded(dir / "deint.so"));
    // These are refused modules that export at least something to inspect or can be opened, plus
    // the nested one; a refusal must drop the loader's reference to the module.
    for (const char* name : {"declining.so", "no_create.so", "null_create.so", "null_create_full.so",
                             "no_entry.so", "sub/nested.so"})
        EXPECT_FALSE(IsModuleLoaded(dir / name)) << name;
    LoadedModule codec(dir / "codec.so");
    EXPECT_EQ(codec.Created(), 1);
    EXPECT_EQ(codec.Live(), 0);
}

TEST_F(LoaderDir, NewPluginCreatesByIndexAndByIdentifier) {
    loader.LoadAll();
    // The probes are made after LoadAll, which brings the modules into the process. Their counters
    // already include the trial object of each module.
    LoadedModule codecModule(dir / "codec.so");
    LoadedModule deintModule(dir / "deint.so");

    // The caller owns the returned object. Its code, destructor included, lives in the module, so
    // it must be destroyed before the loader unloads. Here the locals end before the fixture's
    // loader does.
    std::unique_ptr<Plugin> codec(loader.NewPlugin(kCodecId));
    ASSERT_NE(codec, nullptr);
    Guid type;
    codec->GetPluginTypeId(type);
    EXPECT_EQ(type, CodecPluginTypeId);
    // This cast crosses the module boundary: it succeeds only if host and module agree on the type
    // information of Codec, and gives null otherwise.
    auto* options = dynamic_cast<Codec*>(codec.get());
    ASSERT_NE(options, nullptr);
    unsigned char byte = 3;
    // Shows that a virtual call through the cast pointer reaches the module; the result is not
    // checked.
    options->SetOption(1, &byte, 1);
    // One live object, the one held here: the trial object was destroyed during the load.
    EXPECT_EQ(codecModule.Live(), 1);

    std::unique_ptr<Plugin> filter(loader.NewPlugin(kDeintId));
    ASSERT_NE(filter, nullptr);
    filter->GetPluginTypeId(type);
    EXPECT_EQ(type, DeintFilterPluginTypeId);

    for (unsigned long long i = 0; i < loader.GetPluginCount(); ++i) {
        // Each object dies at the end of its round, so the loop adds one to each module's created
        // count and nothing to its live count.
        std::unique_ptr<Plugin> plugin(loader.NewPlugin(i));
        ASSERT_NE(plugin, nullptr);
        Guid id;
        plugin->GetPluginId(id);
        EXPECT_EQ(id, loader.GetPluginDesc(i)->PluginId);
    }
    EXPECT_EQ(loader.NewPlugin(TestPluginId(5)), nullptr);  // its module was not kept
    EXPECT_EQ(loader.NewPlugin(Guid()), nullptr);
    EXPECT_EQ(loader.GetUnavailablePluginDescVector().size(), kReported);  // nothing more is reported

    // The objects must go before the counters are read, or each live count would still be 1.
    codec.reset();
    filter.reset();
    EXPECT_EQ(codecModule.Live(), 0);
    EXPECT_EQ(codecModule.Created(), 3);  // trial, by identifier, by index
    EXPECT_EQ(deintModule.Live(), 0);
}

TEST_F(LoaderDir, UnloadAllReleasesEverythingButKeepsDirectoryAndMask) {
    // A mask that leaves readme.txt out. With the fixture's empty mask that file would be
    // reported, so its absence after the second load shows that UnloadAll kept the mask.
    loader.SetDir(dir.LibraryPath(), L"*.so");
    loader.LoadAll();
    ASSERT_EQ(loader.GetPluginCount(), 2u);
    loader.UnloadAll();
    EXPECT_EQ(loader.GetPluginCount(), 0u);
    EXPECT_EQ(loader.GetPluginDesc(0), nullptr);
    EXPECT_EQ(loader.NewPlugin(kCodecId), nullptr);
    EXPECT_TRUE(loader.GetUnavailablePluginDescVector().empty());
    EXPECT_FALSE(IsModuleLoaded(dir / "codec.so"));
    EXPECT_FALSE(IsModuleLoaded(dir / "deint.so"));

    loader.LoadAll();  // same directory and mask as before
    EXPECT_EQ(loader.GetPluginCount(), 2u);
    EXPECT_EQ(ByFileName(loader.GetUnavailablePluginDescVector()).count(L"readme.txt"), 0u);
}

TEST_F(LoaderDir, LoadFromTypeIdKeepsOnlyThatKind) {
    loader.LoadFromTypeId(DeintFilterPluginTypeId);
    ASSERT_EQ(loader.GetPluginCount(), 1u);
    EXPECT_EQ(NameOf(loader.GetPluginDesc(0)), "Test Deinterlacer");
    const auto reports = ByFileName(loader.GetUnavailablePluginDescVector());
    // Checked first because at() throws when the key is missing.
    ASSERT_EQ(reports.count(L"codec.so"), 1u);
    EXPECT_EQ(reports.at(L"codec.so").Result, ResultFailed);
    EXPECT_EQ(reports.at(L"codec.so").PluginName, L"");
    EXPECT_EQ(reports.at(L"codec.so").Reason, L"of another kind");
    // A null trial object is reported as such, whatever the filters say.
    EXPECT_EQ(reports.at(L"null_create.so").Result, ResultNotSupported);
    EXPECT_EQ(reports.at(L"null_create.so").PluginName, Utf8ToWide(kName31));
    // The codec, usable but of the wrong type, joins the usual reports: 10 + 1 = 11 where the FIFO
    // exists, 10 on Windows.
    EXPECT_EQ(reports.size(), kReported + 1);
    EXPECT_FALSE(IsModuleLoaded(dir / "codec.so"));
    EXPECT_EQ(loader.NewPlugin(kCodecId), nullptr);

    // No UnloadAll in between: the filtered load itself drops the deinterlacer kept by the
    // previous one.
    loader.LoadFromTypeId(CodecPluginTypeId);
    ASSERT_EQ(loader.GetPluginCount(), 1u);
    EXPECT_EQ(NameOf(loader.GetPluginDesc(0)), "Test Codec");
    EXPECT_FALSE(IsModuleLoaded(dir / "deint.so"));
}

TEST_F(LoaderDir, LoadFromIdKeepsOnlyThatPlugin) {
    loader.LoadFromId(kCodecId);
    ASSERT_EQ(loader.GetPluginCount(), 1u);
    EXPECT_EQ(NameOf(loader.GetPluginDesc(0)), "Test Codec");
    const auto reports = ByFileName(loader.GetUnavailablePluginDescVector());
    EXPECT_EQ(reports.at(L"deint.so").Result, ResultFailed);
    EXPECT_EQ(reports.at(L"deint.so").Reason, L"another plugin identifier");
    EXPECT_EQ(reports.size(), kReported + 1);

    // No module here carries this identifier, so both usable modules are turned away and the
    // reports rise by two, with no plugin left.
    loader.LoadFromId(TestPluginId(0x99));
    EXPECT_EQ(loader.GetPluginCount(), 0u);
    EXPECT_EQ(loader.GetUnavailablePluginDescVector().size(), kReported + 2);
}

TEST(PluginLoader, ModulesWithTheSameIdentifierAreBothKept) {
    TempDir dir;
    dir.AddModule(TARN_TEST_MODULE_DUP_A, "dup_a.so");
    dir.AddModule(TARN_TEST_MODULE_DUP_B, "dup_b.so");
    dir.AddModule(TARN_TEST_MODULE_CODEC, "codec.so");
    PluginLoader loader;
    loader.SetDir(dir.LibraryPath(), L"*.so");

    // The first pass keeps both duplicates and the codec, three plugins; the second filters by
    // identifier and keeps the two duplicates. Each load releases the previous modules first, so
    // the created counters start again in the second pass.
    for (int filtered = 0; filtered < 2; ++filtered) {
        if (filtered)
            loader.LoadFromId(kDupId);
        else
            loader.LoadAll();
        const unsigned long long count = loader.GetPluginCount();
        ASSERT_EQ(count, filtered ? 2u : 3u);
        // The map refers to the module loaded later.
        std::vector<std::string> dups;
        for (unsigned long long i = 0; i < count; ++i)
            if (loader.GetPluginDesc(i)->PluginId == kDupId) dups.push_back(NameOf(loader.GetPluginDesc(i)));
        ASSERT_EQ(dups.size(), 2u);
        // Indexes follow the load order, so dups[1] is the module loaded later. Working this out
        // from the names avoids relying on which file the search finds first.
        const path later = dir / (dups[1] == "Duplicate A" ? "dup_a.so" : "dup_b.so");
        const path earlier = dir / (dups[1] == "Duplicate A" ? "dup_b.so" : "dup_a.so");
        LoadedModule laterModule(later), earlierModule(earlier);
        // The trial has left each counter at 1. One request by identifier raises the later module
        // to 2 and leaves the earlier at 1, which shows which module answered.
        delete loader.NewPlugin(kDupId);
        EXPECT_EQ(laterModule.Created(), 2) << later;
        EXPECT_EQ(earlierModule.Created(), 1) << earlier;
        // Both are reached by index.
        for (unsigned long long i = 0; i < count; ++i) delete loader.NewPlugin(i);
        // The index loop makes one more object in each module: 2 + 1 = 3 for the later and 1 + 1 =
        // 2 for the earlier.
        EXPECT_EQ(laterModule.Created(), 3);
        EXPECT_EQ(earlierModule.Created(), 2);
    }
}

TEST(PluginLoader, DirectoryForms) {
    TempDir dir;
    dir.AddModule(TARN_TEST_MODULE_CODEC, "codec.so");
    dir.AddFile("notes.txt", "x");
    const std::wstring base = dir.LibraryPath();
    struct Case {
        std::wstring dir, mask;
        // The number of plugins kept, and below it the number of files reported. A file the mask
        // leaves out counts in neither: "*.so" gives 1 and 0 because notes.txt is never tried,
        // while "*.txt" gives 0 and 1.
        unsigned long long count;
        size_t unavailable;
    } cases[] = {
        {base, L"", 1, 1},
        {base + L"\\", L"", 1, 1},         // one trailing backslash is dropped
        {base + L"\\\\", L"", 1, 1},       // the second stays: an empty path element
        {base + L"/", L"*.*", 1, 1},       // a forward slash stays as well
        {base, L"*", 1, 1},
        {base, L"*.so", 1, 0},
        {base, L"codec.so", 1, 0},
        {base, L"c?dec.*", 1, 0},
        {base, L"*.txt", 0, 1},
        // names compare as the file system does: case-sensitive on POSIX only
        {base, L"*.SO", TarnTest::kCaseSensitiveNames ? 0u : 1u, 0},
        {base, L"missing.so", 0, 0},
        {base + L"\\missing", L"", 0, 0},  // a directory that does not exist
    };
    for (const Case& c : cases) {
        PluginLoader loader;
        loader.SetDir(c.dir, c.mask);
        // Succeeds for every row, even where nothing matches or the directory does not exist; the
        // counts tell those cases apart.
        EXPECT_EQ(loader.LoadAll(), ResultSucceeded);
        EXPECT_EQ(loader.GetPluginCount(), c.count) << WideToUtf8(c.dir) << " " << WideToUtf8(c.mask);
        EXPECT_EQ(loader.GetUnavailablePluginDescVector().size(), c.unavailable)
            << WideToUtf8(c.dir) << " " << WideToUtf8(c.mask);
    }
}

TEST(PluginLoader, FileNamesAreLoadedAsFound) {
    TempDir dir;
    // The literal is split because a hex escape takes all the hex digits that follow it: unsplit,
    // the d, e and c of "dec" would be read as part of the escape.
    dir.AddModule(TARN_TEST_MODULE_CODEC, "c\xE9" "dec.so");  // not UTF-8: kept byte for byte
    dir.AddFile("\xFF notes.txt", "x");
    dir.AddModule(TARN_TEST_MODULE_DEINT, "sub\\deint.so");  // not expressible with '\\' as separator
    PluginLoader loader;
    loader.SetDir(dir.LibraryPath(), L"");
    loader.LoadAll();
    ASSERT_EQ(loader.GetPluginCount(), 1u);
    EXPECT_EQ(NameOf(loader.GetPluginDesc(0)), "Test Codec");
    EXPECT_TRUE(IsModuleLoaded(dir / "c\xE9" "dec.so"));
    const auto& reports = loader.GetUnavailablePluginDescVector();
    ASSERT_EQ(reports.size(), 1u);  // the name with a backslash is not offered by the search
    // The byte 0xFF is never valid in UTF-8, yet it survives the conversion to wide text and back,
    // so a report still names the exact file.
    EXPECT_EQ(WideToUtf8(reports[0].FileName), "\xFF notes.txt");
    EXPECT_EQ(reports[0].Result, ResultFailed);
}

TEST(PluginLoader, EmptyDirectoryLoadsByBareNameFromTheCurrentDirectory) {
    TempDir dir;
    dir.AddModule(TARN_TEST_MODULE_CODEC, "codec.so");
    // dlopen looks up a name without a slash in the system's library search path, where it could
    // find the real C library instead of this text file.
    dir.AddFile("libc.so.6", "a text file named like a system library");
    // A named object, so that it lasts until the end of the test; an unnamed temporary would
    // already be gone when LoadAll searches.
    TarnTest::CurrentDir here(dir.Path());
    PluginLoader loader;
    // The second star lets "libc.so.6" through, which "*.so" would not match.
    loader.SetDir(L"", L"*.so*");
    loader.LoadAll();
    ASSERT_EQ(loader.GetPluginCount(), 1u);
    EXPECT_EQ(NameOf(loader.GetPluginDesc(0)), "Test Codec");
    EXPECT_TRUE(IsModuleLoaded(dir / "codec.so"));
    // The file found is the file loaded: never the system library of the same name.
    const auto reports = ByFileName(loader.GetUnavailablePluginDescVector());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.begin()->first, L"libc.so.6");
    EXPECT_EQ(reports.begin()->second.Result, ResultFailed);
}

TEST(PluginLoader, LoadingAgainLeavesOnlyTheSecondOutcome) {
    TempDir first, second;
    first.AddModule(TARN_TEST_MODULE_CODEC, "codec.so");
    first.AddFile("a.txt", "a");
    second.AddModule(TARN_TEST_MODULE_DEINT, "deint.so");
    second.AddFile("b.txt", "b");
    PluginLoader loader;
    loader.SetDir(first.LibraryPath(), L"");
    loader.LoadAll();
    loader.LoadAll();  // the same scan again, within one hold of the re-entrant lock
    ASSERT_EQ(loader.GetPluginCount(), 1u);
    ASSERT_EQ(loader.GetUnavailablePluginDescVector().size(), 1u);
    // The second scan released the module and loaded it afresh: its counters started again.
    EXPECT_EQ(LoadedModule(first / "codec.so").Created(), 1);

    loader.SetDir(second.LibraryPath(), L"");
    loader.LoadAll();
    ASSERT_EQ(loader.GetPluginCount(), 1u);
    EXPECT_EQ(NameOf(loader.GetPluginDesc(0)), "Test Deinterlacer");
    ASSERT_EQ(loader.GetUnavailablePluginDescVector().size(), 1u);
    EXPECT_EQ(loader.GetUnavailablePluginDescVector()[0].FileName, L"b.txt");
    EXPECT_FALSE(IsModuleLoaded(first / "codec.so"));
    EXPECT_EQ(loader.NewPlugin(kCodecId), nullptr);

    // A directory that cannot be found still counts as a new load: the earlier plugin and the
    // earlier report both go, and no report replaces them.
    loader.SetDir(second.LibraryPath() + L"\\gone", L"");
    loader.LoadAll();
    EXPECT_EQ(loader.GetPluginCount(), 0u);
    EXPECT_TRUE(loader.GetUnavailablePluginDescVector().empty());
    EXPECT_FALSE(IsModuleLoaded(second / "deint.so"));
}

TEST_F(LoaderDir, EveryLoadIsReleasedExactlyOnce) {
    // Hold a reference of our own on each module: if the loader released more often than it loaded,
    // ours would be the one dropped and the module would leave the process.
    std::vector<void*> own;
    for (const char* name : {"codec.so", "deint.so", "declining.so", "no_create.so", "null_create.so", "no_entry.so"})
        own.push_back(TarnTest::TakeReference(dir / name));
    for (void* handle : own) ASSERT_NE(handle, nullptr);
    {
        // The copy takes the directory but no modules, so its own LoadAll adds a second set of
        // references to the same files. The system counts references per process, and each loader
        // may drop just its own.
        PluginLoader other(loader);
        loader.LoadAll();
        loader.LoadFromTypeId(CodecPluginTypeId);
        other.LoadAll();
        loader.UnloadAll();
    }  // the copy's destructor unloads too
    // After all the loads and releases above, our references alone must keep these modules in the
    // process. A surplus release by either loader would show here.
    for (const char* name : {"codec.so", "deint.so", "declining.so", "no_create.so", "null_create.so", "no_entry.so"})
        EXPECT_TRUE(IsModuleLoaded(dir / name)) << name;
    // The opposite check: once ours are dropped, a module still in the process would mean that a
    // loader had kept a reference it should have released.
    for (void* handle : own) TarnTest::DropReference(handle);
    for (const char* name : {"codec.so", "deint.so", "declining.so", "no_create.so", "null_create.so", "no_entry.so"})
        EXPECT_FALSE(IsModuleLoaded(dir / name)) << name;
}

TEST_F(LoaderDir, CopiesStartEmptyWithTheSourcesDirectoryAndMask) {
    loader.SetDir(dir.LibraryPath(), L"codec.so");
    loader.LoadAll();
    ASSERT_EQ(loader.GetPluginCount(), 1u);

    PluginLoader copy(loader);
    EXPECT_EQ(copy.GetPluginCount(), 0u);
    EXPECT_TRUE(copy.GetUnavailablePluginDescVector().empty());
    copy.LoadAll();
    ASSERT_EQ(copy.GetPluginCount(), 1u);  // the mask came along
    EXPECT_EQ(NameOf(copy.GetPluginDesc(0)), "Test Codec");

    PluginLoader assigned;
    TempDir elsewhere;
    elsewhere.AddModule(TARN_TEST_MODULE_DEINT, "deint.so");
    assigned.SetDir(elsewhere.LibraryPath(), L"");
    assigned.LoadAll();
    ASSERT_EQ(assigned.GetPluginCount(), 1u);
    // Assignment unloads what the target held and takes over the directory and mask, but not the
    // loaded plugins. The target is empty until its next load, which then finds codec.so instead
    // of deint.so.
    assigned = loader;
    EXPECT_EQ(assigned.GetPluginCount(), 0u);
    EXPECT_FALSE(IsModuleLoaded(elsewhere / "deint.so"));
    assigned.LoadAll();
    ASSERT_EQ(assigned.GetPluginCount(), 1u);
    EXPECT_EQ(NameOf(assigned.GetPluginDesc(0)), "Test Codec");

    // Ordinary assignment empties the target, as shown above, so assigning a loader to itself has
    // to be recognised or it would lose its own plugins.
    PluginLoader& alias = loader;
    loader = alias;  // self-assignment leaves the loader as it was
    EXPECT_EQ(loader.GetPluginCount(), 1u);
    EXPECT_EQ(NameOf(loader.GetPluginDesc(0)), "Test Codec");
}

TEST_F(LoaderDir, DestructionUnloads) {
    {
        // The fixture's loader never loads in this test, so the copy holds the only reference and
        // its destructor alone decides whether the module leaves.
        PluginLoader scoped(loader);
        scoped.LoadAll();
        ASSERT_TRUE(IsModuleLoaded(dir / "codec.so"));
    }
    EXPECT_FALSE(IsModuleLoaded(dir / "codec.so"));
}

TEST_F(LoaderDir, ConcurrentNewPluginIsSafe) {
    loader.LoadAll();
    ASSERT_EQ(loader.GetPluginCount(), 2u);
    constexpr int kThreads = 8, kRounds = 300;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads are still
        // running; the rest is shared by reference and outlives the threads, which are joined
        // below.
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                std::unique_ptr<Plugin> a(loader.NewPlugin(kCodecId));
                // Neighbouring threads ask for different indexes in the same round: for r = 0,
                // thread 0 takes index 0 and thread 1 index 1. Both modules are thus in use at
                // once, and each thread alternates between them.
                std::unique_ptr<Plugin> b(loader.NewPlugin(static_cast<unsigned long long>((t + r) % 2)));
                const PluginDesc* desc = loader.GetPluginDesc(static_cast<unsigned long long>(r % 2));
                if (!a || !b || !desc || loader.GetPluginCount() != 2) ++failures;
            }
        });
    }
    // Joining comes before the counters are read and before the loader can be destroyed, so no
    // thread is still calling into a module.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    LoadedModule codec(dir / "codec.so"), deint(dir / "deint.so");
    // Two trial objects plus two per round and thread: 2 + 8 * 300 * 2 = 4802. The sum is checked
    // because the split between the modules depends on index order.
    EXPECT_EQ(codec.Created() + deint.Created(), 2 + kThreads * kRounds * 2);
    EXPECT_EQ(codec.Live(), 0);
    EXPECT_EQ(deint.Live(), 0);
}

}  // namespace
