// What the loader does with the mistakes plugin authors make: modules built by the tests, each with
// one mistake, loaded beside a good one. None may take the host down; each is reported with its file
// and the reason, and released.
#include "PluginTestSupport.h"

#include <tarn/Codec.h>
#include <tarn/DeintFilter.h>
#include <tarn/PluginLoader.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <sys/stat.h>
#endif

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Tarn;
using TarnTest::IsModuleLoaded;
using TarnTest::LoadedModule;
using TarnTest::TempDir;

Guid TestPluginId(unsigned char last) {
    Guid id;
    const unsigned char bytes[16] = {0x51, 0x7A, 0x10, 0x3C, 0x88, 0x02, 0x4D, 0x41,
                                     0x9E, 0x33, 0x5B, 0x60, 0x01, 0x02, 0x03, last};
    std::memcpy(id.Bytes, bytes, 16);
    return id;
}

std::string NameOf(const PluginDesc* desc) {
    return desc ? std::string(desc->Name, strnlen(desc->Name, sizeof desc->Name)) : std::string("(none)");
}

struct Refused {
    const char* module;
    const char* file;
    int result;
    const wchar_t* reason;
};

// Every module that must be refused, with the reason the report gives.
const Refused kRefused[] = {
    {TARN_TEST_MODULE_THROWING_FACTORY, "throwing_factory.so", ResultFailed, L"threw: no licence"},
    {TARN_TEST_MODULE_THROWING_DESC, "throwing_desc.so", ResultFailed, L"threw: desc failed"},
    {TARN_TEST_MODULE_THROWING_INT, "throwing_int.so", ResultFailed, L"threw: an exception that is not a std::exception"},
    {TARN_TEST_MODULE_UNPACKED, "unpacked.so", ResultFailed, L"wrote past the descriptor"},
    {TARN_TEST_MODULE_OUTSIDE, "outside.so", ResultFailed, L"CreatePlugin outside the module"},
    {TARN_TEST_MODULE_REVISION_2_0, "revision_2_0.so", ResultFailed, L"interface revision 2.0"},
    {TARN_TEST_MODULE_DECLINING, "declining.so", ResultFailed, L"GetPluginDesc declined"},
    {TARN_TEST_MODULE_NO_CREATE, "no_create.so", ResultFailed, L"no CreatePlugin"},
    {TARN_TEST_MODULE_NULL_CREATE, "null_create.so", ResultNotSupported, L"CreatePlugin gave null"},
    {TARN_TEST_MODULE_NO_ENTRY, "no_entry.so", ResultFailed, L"no GetPluginDesc entry point"},
};

// Modules that load: a good one, marks that are no statement or name this major revision, one filled
// by the kit's helper, one whose name ran over its identifiers (a well-formed descriptor, as far as
// the host can tell) and one whose factory throws only after the trial.
struct Kept {
    const char* module;
    const char* file;
};
const Kept kKept[] = {
    {TARN_TEST_MODULE_CODEC, "codec.so"},
    {TARN_TEST_MODULE_REVISION_1_9, "revision_1_9.so"},
    {TARN_TEST_MODULE_HALF_MARK, "half_mark.so"},
    {TARN_TEST_MODULE_FILLED, "filled.so"},
    {TARN_TEST_MODULE_LONG_NAME, "long_name.so"},
    {TARN_TEST_MODULE_THROWS_LATER, "throws_later.so"},
};

class Mistakes : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Refused& r : kRefused) dir.AddModule(r.module, r.file);
        for (const Kept& k : kKept) dir.AddModule(k.module, k.file);
        loader.SetDir(dir.LibraryPath(), L"*.so");
    }

    std::map<std::wstring, UnavailablePluginDesc> Reports() const {
        std::map<std::wstring, UnavailablePluginDesc> out;
        for (const auto& report : loader.GetUnavailablePluginDescVector()) out.emplace(report.FileName, report);
        return out;
    }
    int IndexOf(const char* file) const {
        for (unsigned long long i = 0; i < loader.GetPluginCount(); ++i)
            if (loader.GetPluginFileName(i) == Utf8ToWide(file)) return static_cast<int>(i);
        return -1;
    }

    TempDir dir;
    PluginLoader loader;
};

TEST_F(Mistakes, EachIsRefusedWithItsReasonAndReleased) {
    ASSERT_NO_THROW(EXPECT_EQ(loader.LoadAll(), ResultSucceeded));
    const auto reports = Reports();
    EXPECT_EQ(reports.size(), std::size(kRefused));
    for (const Refused& r : kRefused) {
        const auto it = reports.find(Utf8ToWide(r.file));
        ASSERT_NE(it, reports.end()) << r.file;
        EXPECT_EQ(it->second.Result, r.result) << r.file;
        EXPECT_EQ(it->second.Reason, r.reason) << r.file;
        EXPECT_EQ(it->second.PluginName.empty(), r.result != ResultNotSupported) << r.file;
        EXPECT_FALSE(IsModuleLoaded(dir / r.file)) << r.file;
    }
    EXPECT_EQ(loader.GetPluginCount(), std::size(kKept));
    for (const Kept& k : kKept) {
        EXPECT_GE(IndexOf(k.file), 0) << k.file;
        EXPECT_TRUE(IsModuleLoaded(dir / k.file)) << k.file;
    }
    // The throwing factory's trial object was never made; the module is gone all the same.
    loader.UnloadAll();
    for (const Kept& k : kKept) EXPECT_FALSE(IsModuleLoaded(dir / k.file)) << k.file;
}

TEST_F(Mistakes, TheKeptDescriptorsAreWhatTheModulesWrote) {
    loader.LoadAll();
    // The kit's helper marks the descriptor with the interface revision of the headers.
    const PluginDesc* filled = loader.GetPluginDesc(IndexOf("filled.so"));
    ASSERT_NE(filled, nullptr);
    const unsigned char mark[4] = {PluginRevisionMark[0], PluginRevisionMark[1], PluginInterfaceMajor,
                                   PluginInterfaceMinor};
    EXPECT_EQ(std::memcmp(filled->Reserved0, mark, 4), 0);
    EXPECT_EQ(NameOf(filled), "Filled By The Kit");
    EXPECT_EQ(filled->TypeId, DeintFilterPluginTypeId);
    EXPECT_EQ(filled->PluginId, TestPluginId(18));
    std::unique_ptr<Plugin> plugin(loader.NewPlugin(TestPluginId(18)));
    ASSERT_NE(plugin, nullptr);
    Guid id;
    plugin->GetPluginId(id);
    EXPECT_EQ(id, TestPluginId(18));
    plugin.reset();

    // The name that ran on: its first 32 bytes are the name, the identifiers hold the rest of the
    // text, and the plugin cannot be reached by the identifier its author meant.
    const PluginDesc* overrun = loader.GetPluginDesc(IndexOf("long_name.so"));
    ASSERT_NE(overrun, nullptr);
    EXPECT_EQ(NameOf(overrun), "A Name Of Fifty-Nine Bytes That ");
    EXPECT_EQ(std::memcmp(overrun->TypeId.Bytes, "Runs Over The Id", 16), 0);
    EXPECT_EQ(loader.NewPlugin(TestPluginId(11)), nullptr);

    // A factory that throws after the trial: NewPlugin gives null, the exception stays inside.
    const int later = IndexOf("throws_later.so");
    ASSERT_GE(later, 0);
    Plugin* made = nullptr;
    EXPECT_NO_THROW(made = loader.NewPlugin(static_cast<unsigned long long>(later)));
    EXPECT_EQ(made, nullptr);
    EXPECT_NO_THROW(made = loader.NewPlugin(TestPluginId(14)));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(LoadedModule(dir / "throws_later.so").Live(), 0);
}

TEST_F(Mistakes, FiltersDoNotChangeTheRefusals) {
    loader.LoadFromTypeId(CodecPluginTypeId);
    auto reports = Reports();
    for (const Refused& r : kRefused) EXPECT_EQ(reports.at(Utf8ToWide(r.file)).Reason, r.reason) << r.file;
    // Of the kept modules, the filter and the name that ran over the type drop two.
    EXPECT_EQ(reports.at(L"filled.so").Reason, L"of another kind");
    EXPECT_EQ(reports.at(L"long_name.so").Reason, L"of another kind");
    EXPECT_EQ(reports.at(L"filled.so").Result, ResultFailed);
    EXPECT_EQ(loader.GetPluginCount(), std::size(kKept) - 2);

    loader.LoadFromId(TestPluginId(1));
    reports = Reports();
    EXPECT_EQ(loader.GetPluginCount(), 1u);
    EXPECT_EQ(NameOf(loader.GetPluginDesc(0)), "Test Codec");
    EXPECT_EQ(reports.at(L"revision_1_9.so").Reason, L"another plugin identifier");
    EXPECT_EQ(reports.at(L"filled.so").Reason, L"another plugin identifier");
    EXPECT_EQ(reports.at(L"unpacked.so").Reason, L"wrote past the descriptor");
}

TEST(PluginLoader, ModulesThatAreNoModulesSayWhy) {
    TempDir dir;
    dir.AddFile("readme.txt", "not a module\n");
    dir.AddFile("empty.so", "");
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo((dir / "pipe.so").c_str(), 0600), 0);
#endif
    PluginLoader loader;
    loader.SetDir(dir.LibraryPath(), L"");
    loader.LoadAll();
    const auto& reports = loader.GetUnavailablePluginDescVector();
    std::map<std::wstring, std::wstring> reasons;
    for (const auto& report : reports) {
        EXPECT_EQ(report.Result, ResultFailed);
        reasons[report.FileName] = report.Reason;
    }
    for (const wchar_t* name : {L"readme.txt", L"empty.so"}) {
        const std::wstring& reason = reasons[name];
        EXPECT_EQ(reason.rfind(L"not a module: ", 0), 0u) << WideToUtf8(reason);
        EXPECT_GT(reason.size(), 14u) << WideToUtf8(reason);  // the system's text follows
        EXPECT_EQ(reason.find(dir.Path().wstring()), std::wstring::npos) << WideToUtf8(reason);
    }
#if !defined(_WIN32)
    EXPECT_EQ(reasons[L"pipe.so"], L"not a regular file");
#endif
}

// Modules with one identifier: tried in the order of their names, the one loaded last answers it.
TEST(PluginLoader, RepeatedIdentifiersGoToTheModuleLoadedLast) {
    TempDir dir;
    // Made in an order other than their names', so that only a sorted search gives a fixed answer.
    dir.AddModule(TARN_TEST_MODULE_DUP_C, "m3-dup.so");
    dir.AddModule(TARN_TEST_MODULE_DUP_A, "m1-dup.so");
    dir.AddModule(TARN_TEST_MODULE_CODEC, "m0-codec.so");
    dir.AddModule(TARN_TEST_MODULE_DUP_B, "m2-dup.so");
    PluginLoader loader;
    loader.SetDir(dir.LibraryPath(), L"*.so");
    loader.LoadAll();
    ASSERT_EQ(loader.GetPluginCount(), 4u);
    std::vector<std::wstring> files;
    for (unsigned long long i = 0; i < 4; ++i) files.push_back(loader.GetPluginFileName(i));
    EXPECT_EQ(files, (std::vector<std::wstring>{L"m0-codec.so", L"m1-dup.so", L"m2-dup.so", L"m3-dup.so"}));
    std::unique_ptr<Plugin> plugin(loader.NewPlugin(TestPluginId(7)));
    ASSERT_NE(plugin, nullptr);
    Guid type;
    plugin->GetPluginTypeId(type);
    EXPECT_EQ(type, DeintFilterPluginTypeId);  // Duplicate C, the only filter of the three
}

TEST(FillPluginDesc, FillsTheRecordOrWritesNothing) {
    Plugin* (*const create)() = [] { return static_cast<Plugin*>(nullptr); };
    const Guid id = TestPluginId(0x42);
    PluginDesc desc{};
    ASSERT_EQ(FillPluginDesc(&desc, "Thirty-One Bytes Of A Name Here", CodecPluginTypeId, id, create), 0);
    EXPECT_EQ(std::string(desc.Name), "Thirty-One Bytes Of A Name Here");
    EXPECT_EQ(desc.TypeId, CodecPluginTypeId);
    EXPECT_EQ(desc.PluginId, id);
    const CreatePluginFunc stored = desc.CreatePlugin;  // a packed field: read, not bound to a reference
    EXPECT_EQ(stored, create);
    EXPECT_EQ(desc.Reserved0[0], PluginRevisionMark[0]);
    EXPECT_EQ(desc.Reserved0[1], PluginRevisionMark[1]);
    EXPECT_EQ(desc.Reserved0[2], PluginInterfaceMajor);
    EXPECT_EQ(desc.Reserved0[3], PluginInterfaceMinor);

    // A shorter name after a longer one leaves no bytes of the old one.
    ASSERT_EQ(FillPluginDesc(&desc, std::string_view("ab"), CodecPluginTypeId, id, create), 0);
    for (size_t i = 2; i < sizeof desc.Name; ++i) EXPECT_EQ(desc.Name[i], 0) << i;

    const std::string tooLong(32, 'x');
    const std::string withZero("a\0b", 3);
    struct Bad {
        std::string_view name;
        CreatePluginFunc create;
    } bad[] = {{tooLong, create}, {withZero, create}, {"fine", nullptr}};
    for (const Bad& b : bad) {
        PluginDesc untouched{};
        EXPECT_EQ(FillPluginDesc(&untouched, b.name, CodecPluginTypeId, id, b.create), ResultInvalidParameter);
        const auto* raw = reinterpret_cast<const unsigned char*>(&untouched);
        for (size_t i = 0; i < sizeof untouched; ++i) ASSERT_EQ(raw[i], 0) << i;
    }
    EXPECT_EQ(FillPluginDesc(nullptr, "x", CodecPluginTypeId, id, create), ResultInvalidParameter);
}

}  // namespace
