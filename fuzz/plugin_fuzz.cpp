// The plugin loader on descriptors of any content: a directory of copies of a module stand-in whose
// entry point fills each descriptor (name without its terminator, identifiers, reserved bytes, the
// entry point's result, a null, failing or working CreatePlugin) from the input; a model of the
// loader's rules predicts the kept modules, their descriptors and the unavailable list.
// Coverage: plugin/PluginLoader.cpp platform/posix/Module.cpp platform/posix/DirectorySearch.cpp platform/FileMask.cpp
#include "FuzzTarget.h"

#include <tarn/PluginLoader.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;
using Tarn::Guid;
using Tarn::PluginDesc;

int g_livePlugins = 0;

class FuzzPlugin : public Tarn::Plugin {
public:
    FuzzPlugin() { ++g_livePlugins; }
    ~FuzzPlugin() override { --g_livePlugins; }
    int Create() override { return Tarn::ResultSucceeded; }
    void Destroy() override {}
    void GetPluginTypeId(Guid& id) override { id = Guid(); }
    void GetPluginId(Guid& id) override { id = Guid(); }
};

Tarn::Plugin* CreateWorking() { return new FuzzPlugin; }
Tarn::Plugin* CreateNothing() { return nullptr; }

// Identifiers from one byte: a few values, so that filters match and identifiers repeat.
Guid IdFrom(unsigned char b) {
    Guid id;
    if (b % 5 != 0) id.Bytes[b % 16] = static_cast<unsigned char>(1 + b % 5);
    return id;
}

// The directory of module copies, a file that is no module and a subdirectory; removed at exit.
struct Directory {
    fs::path path;
    std::vector<std::string> modules = {"a.so", "b.so", "c.so", "d.so"};
    Directory() {
        path = TarnFuzz::ScratchPath("plugins");
        fs::remove_all(path);
        fs::create_directories(path / "sub.so");
        for (const std::string& name : modules) fs::copy_file(TARN_FUZZ_PLUGIN_MODULE, path / name);
        std::ofstream(path / "junk.so") << "not a module";
    }
    ~Directory() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const Directory& Dir() {
    static const Directory dir;
    return dir;
}

// What the entry point does, one call after the other.
struct Call {
    std::string file;  // the module's file name
    int result;
    PluginDesc desc;
};

struct Script {
    TarnFuzz::Bytes* in = nullptr;
    std::vector<Call> calls;
} g_script;

}  // namespace

extern "C" __attribute__((visibility("default"))) int TarnFuzzFillDesc(const char* moduleFile, PluginDesc* desc) {
    // The host hands over a zeroed descriptor.
    for (size_t i = 0; i < sizeof(PluginDesc); ++i)
        TARN_FUZZ_CHECK(reinterpret_cast<const unsigned char*>(desc)[i] == 0);
    TarnFuzz::Bytes& in = *g_script.in;
    const unsigned char flags = in.Take<unsigned char>();
    const std::string name = in.TakeString(sizeof desc->Name);
    std::memcpy(desc->Name, name.data(), name.size());
    desc->TypeId = IdFrom(in.Take<unsigned char>());
    desc->PluginId = IdFrom(in.Take<unsigned char>());
    const unsigned char fill = in.Take<unsigned char>();
    std::memset(desc->Reserved0, fill, sizeof desc->Reserved0);
    std::memset(desc->Reserved1, fill ^ 0x5A, sizeof desc->Reserved1);
    std::memset(desc->Reserved2, fill ^ 0xA5, sizeof desc->Reserved2);
    switch (flags & 3) {
    case 0: desc->CreatePlugin = nullptr; break;
    case 1: desc->CreatePlugin = CreateNothing; break;
    default: desc->CreatePlugin = CreateWorking; break;
    }
    // Mostly 0 (filled); now and then a declining result.
    const int result = (flags & 0x1C) == 0x1C ? static_cast<int>(flags) : 0;
    g_script.calls.push_back({fs::path(moduleFile).filename().string(), result, *desc});
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Directory& dir = Dir();
    TarnFuzz::Bytes in(data, size);
    const unsigned char setup = in.Take<unsigned char>();
    // Masks (Windows wildcards: brackets are plain characters), how many of the module copies each
    // lets through, and whether it lets the file that is no module through.
    struct Mask {
        const wchar_t* text;
        size_t modules;
        bool junk;
    };
    static const Mask kMasks[] = {{L"", 4, true},  {L"*.*", 4, true},   {L"*.so", 4, true}, {L"?.so", 4, false},
                                  {L"*", 4, true}, {L"[bc]*", 0, false}, {L"b*", 1, false}};
    const Mask& mask = kMasks[(setup & 0x7) % std::size(kMasks)];
    const unsigned char filterKind = (setup >> 3) & 3;  // 0, 3: all; 1: by type; 2: by identifier
    const Guid filterId = IdFrom(in.Take<unsigned char>());
    std::wstring wideDir = Tarn::Utf8ToWide(dir.path.string());
    if (setup & 0x20) wideDir += L'\\';  // one trailing separator is dropped

    g_script = {&in, {}};
    Tarn::PluginLoader loader;
    loader.SetDir(wideDir, mask.text);
    int result = 0;
    switch (filterKind) {
    case 1: result = loader.LoadFromTypeId(filterId); break;
    case 2: result = loader.LoadFromId(filterId); break;
    default: result = loader.LoadAll(); break;
    }
    TARN_FUZZ_CHECK(result == Tarn::ResultSucceeded);
    TARN_FUZZ_CHECK(g_livePlugins == 0);  // every trial object is gone

    // The model: modules in the order their entry points ran.
    std::vector<const Call*> kept;
    std::vector<Tarn::UnavailablePluginDesc> unavailable;
    std::map<Guid, const Call*> byId;
    for (const Call& call : g_script.calls) {
        Tarn::UnavailablePluginDesc report;
        report.FileName = Tarn::Utf8ToWide(call.file);
        report.Result = Tarn::ResultFailed;
        const PluginDesc& d = call.desc;
        const bool passed = filterKind == 1 ? filterId == d.TypeId : filterKind == 2 ? filterId == d.PluginId : true;
        if (call.result != 0 || d.CreatePlugin == nullptr) {
            unavailable.push_back(report);
        } else if (d.CreatePlugin == CreateNothing) {
            report.PluginName = Tarn::mbs_to_tcs(std::string(d.Name, strnlen(d.Name, sizeof d.Name)));
            report.Result = Tarn::ResultNotSupported;
            unavailable.push_back(report);
        } else if (passed) {
            kept.push_back(&call);
            byId.emplace(d.PluginId, &call);
        } else {
            unavailable.push_back(report);
        }
    }
    // Every module file matching the mask was tried once.
    TARN_FUZZ_CHECK(g_script.calls.size() == mask.modules);

    TARN_FUZZ_CHECK(loader.GetPluginCount() == kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const PluginDesc* desc = loader.GetPluginDesc(i);
        TARN_FUZZ_CHECK(desc != nullptr && std::memcmp(desc, &kept[i]->desc, sizeof(PluginDesc)) == 0);
        TARN_FUZZ_CHECK(loader.GetPluginFileName(i) == Tarn::Utf8ToWide(kept[i]->file));
        std::unique_ptr<Tarn::Plugin> plugin(loader.NewPlugin(i));
        TARN_FUZZ_CHECK(plugin != nullptr && g_livePlugins == 1);
    }
    TARN_FUZZ_CHECK(loader.GetPluginDesc(kept.size()) == nullptr && loader.NewPlugin(kept.size()) == nullptr);
    TARN_FUZZ_CHECK(loader.GetPluginFileName(kept.size()).empty());
    for (unsigned char b = 0; b < 16; ++b) {
        const Guid id = IdFrom(b);
        std::unique_ptr<Tarn::Plugin> plugin(loader.NewPlugin(id));
        TARN_FUZZ_CHECK((plugin != nullptr) == (byId.count(id) != 0));
    }

    // The unavailable list, without the file that is no module (its place depends on the directory's
    // order), which is listed once when the mask lets it through.
    std::vector<Tarn::UnavailablePluginDesc> reported;
    size_t junk = 0;
    for (const Tarn::UnavailablePluginDesc& u : loader.GetUnavailablePluginDescVector()) {
        if (u.FileName == L"junk.so") {
            ++junk;
            TARN_FUZZ_CHECK(u.Result == Tarn::ResultFailed && u.PluginName.empty());
        } else {
            reported.push_back(u);
        }
    }
    TARN_FUZZ_CHECK(junk == (mask.junk ? 1u : 0u));
    TARN_FUZZ_CHECK(reported.size() == unavailable.size());
    for (size_t i = 0; i < reported.size(); ++i) {
        TARN_FUZZ_CHECK(reported[i].FileName == unavailable[i].FileName);
        TARN_FUZZ_CHECK(reported[i].PluginName == unavailable[i].PluginName);
        TARN_FUZZ_CHECK(reported[i].Result == unavailable[i].Result);
    }

    // A copy has the directory and mask, and nothing loaded.
    Tarn::PluginLoader copy(loader);
    TARN_FUZZ_CHECK(copy.GetPluginCount() == 0 && copy.GetUnavailablePluginDescVector().empty());
    loader.UnloadAll();
    TARN_FUZZ_CHECK(loader.GetPluginCount() == 0 && loader.GetUnavailablePluginDescVector().empty());
    TARN_FUZZ_CHECK(g_livePlugins == 0);
    g_script = {};
    return 0;
}

void TarnFuzz::MakeSeeds(std::vector<Seed>& seeds) {
    // All modules, by type and by identifier; working, null-giving and missing CreatePlugin, a
    // declining entry point, a full 32-byte name and repeated identifiers.
    const auto call = [](unsigned char flags, const std::string& name, unsigned char type, unsigned char id) {
        std::string bytes(1, static_cast<char>(flags));
        bytes += name;
        bytes.resize(1 + 32, '\0');
        return bytes + std::string{static_cast<char>(type), static_cast<char>(id), '\x11'};
    };
    const std::string calls = call(2, "Working codec", 1, 2) + call(1, "Gives no plugin", 1, 3) +
                              call(2, std::string(32, 'N'), 6, 2) + call(0x1E, "Declines", 1, 4);
    for (const unsigned char setup : {0x00, 0x09, 0x12, 0x22, 0x04})
        seeds.push_back({"setup-" + std::to_string(setup), std::string{static_cast<char>(setup), '\x01'} + calls});
}
