// The plugin loader on descriptors of any content: a directory of copies of a module stand-in whose
// entry point fills each descriptor (name without its terminator, identifiers, reserved bytes, an
// interface revision mark, the entry point's result, a null, failing, working or foreign
// CreatePlugin, bytes past the descriptor, an exception) from the input; a model of the loader's
// rules predicts the kept modules, their descriptors and the unavailable list with its reasons.
// Coverage: plugin/PluginLoader.cpp platform/posix/Module.cpp platform/posix/DirectorySearch.cpp platform/FileMask.cpp
#include "FuzzTarget.h"

#include <tarn/PluginLoader.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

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

// A factory of this program, not of the module that hands it over.
Tarn::Plugin* CreateForeign() { return new FuzzPlugin; }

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
enum class Does { Fills, Throws, ThrowsInt, WritesPast };
struct Call {
    std::string file;  // the module's file name
    Does does;
    int result;
    PluginDesc desc;
    Tarn::CreatePluginFunc working, nothing;  // the module's own factories
};

struct Script {
    TarnFuzz::Bytes* in = nullptr;
    std::vector<Call> calls;
} g_script;

}  // namespace

extern "C" __attribute__((visibility("default"))) Tarn::Plugin* TarnFuzzMakePlugin() { return new FuzzPlugin; }

extern "C" __attribute__((visibility("default"))) int TarnFuzzFillDesc(const char* moduleFile, PluginDesc* desc,
                                                                       Tarn::CreatePluginFunc working,
                                                                       Tarn::CreatePluginFunc nothing) {
    // The host hands over a zeroed descriptor.
    for (size_t i = 0; i < sizeof(PluginDesc); ++i)
        TARN_FUZZ_CHECK(reinterpret_cast<const unsigned char*>(desc)[i] == 0);
    TarnFuzz::Bytes& in = *g_script.in;
    const unsigned char flags = in.Take<unsigned char>();
    // extra: bits 0-1 what else happens (nothing, an exception of either kind, bytes past the
    // descriptor), bit 2 a revision mark whose major revision is in bits 4-5.
    const unsigned char extra = in.Take<unsigned char>();
    const std::string name = in.TakeString(sizeof desc->Name);
    std::memcpy(desc->Name, name.data(), name.size());
    desc->TypeId = IdFrom(in.Take<unsigned char>());
    desc->PluginId = IdFrom(in.Take<unsigned char>());
    const unsigned char fill = in.Take<unsigned char>();
    std::memset(desc->Reserved0, fill, sizeof desc->Reserved0);
    std::memset(desc->Reserved1, fill ^ 0x5A, sizeof desc->Reserved1);
    std::memset(desc->Reserved2, fill ^ 0xA5, sizeof desc->Reserved2);
    if (extra & 4) {
        const unsigned char mark[4] = {Tarn::PluginRevisionMark[0], Tarn::PluginRevisionMark[1],
                                       static_cast<unsigned char>((extra >> 4) & 3), fill};
        std::memcpy(desc->Reserved0, mark, 4);
    }
    switch (flags & 3) {
    case 0: desc->CreatePlugin = nullptr; break;
    case 1: desc->CreatePlugin = nothing; break;
    case 2: desc->CreatePlugin = working; break;
    default: desc->CreatePlugin = CreateForeign; break;
    }
    // Mostly 0 (filled); now and then a declining result.
    const int result = (flags & 0x1C) == 0x1C ? static_cast<int>(flags) : 0;
    const Does does = static_cast<Does>(extra & 3);
    g_script.calls.push_back({fs::path(moduleFile).filename().string(), does, result, *desc, working, nothing});
    switch (does) {
    case Does::Throws: throw std::runtime_error(name);
    case Does::ThrowsInt: throw 7;
    case Does::WritesPast:
        std::memset(reinterpret_cast<unsigned char*>(desc) + sizeof(PluginDesc), 0, 1 + (fill & 7));
        break;
    case Does::Fills: break;
    }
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
        const bool kind = filterKind == 1 ? filterId == d.TypeId : true;
        const bool passed = kind && (filterKind == 2 ? filterId == d.PluginId : true);
        const bool otherMajor = d.Reserved0[0] == Tarn::PluginRevisionMark[0] &&
                                d.Reserved0[1] == Tarn::PluginRevisionMark[1] &&
                                d.Reserved0[2] != Tarn::PluginInterfaceMajor;
        const auto refuse = [&](std::wstring reason) {
            report.Reason = std::move(reason);
            unavailable.push_back(report);
        };
        if (call.does == Does::Throws) {
            refuse(L"threw: " + Tarn::mbs_to_tcs(std::string(d.Name, strnlen(d.Name, sizeof d.Name))));
        } else if (call.does == Does::ThrowsInt) {
            refuse(L"threw: an exception that is not a std::exception");
        } else if (call.does == Does::WritesPast) {
            refuse(L"wrote past the descriptor");
        } else if (call.result != 0) {
            refuse(L"GetPluginDesc declined");
        } else if (otherMajor) {
            refuse(L"interface revision " + std::to_wstring(d.Reserved0[2]) + L"." + std::to_wstring(d.Reserved0[3]));
        } else if (d.CreatePlugin == nullptr) {
            refuse(L"no CreatePlugin");
        } else if (d.CreatePlugin == CreateForeign) {
            refuse(L"CreatePlugin outside the module");
        } else if (d.CreatePlugin == call.nothing) {
            report.PluginName = Tarn::mbs_to_tcs(std::string(d.Name, strnlen(d.Name, sizeof d.Name)));
            report.Result = Tarn::ResultNotSupported;
            refuse(L"CreatePlugin gave null");
        } else if (passed) {
            kept.push_back(&call);
            byId[d.PluginId] = &call;  // the module loaded last answers the identifier
        } else {
            refuse(kind ? L"another plugin identifier" : L"of another kind");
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
    // The modules are tried in the order of their names: the one loaded last of those with one
    // identifier is the last of them in the list.
    for (const auto& [pluginId, call] : byId) {
        size_t last = 0;
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i]->desc.PluginId == pluginId) last = i;
        TARN_FUZZ_CHECK(kept[last] == call);
    }
    for (size_t i = 1; i < g_script.calls.size(); ++i)
        TARN_FUZZ_CHECK(g_script.calls[i - 1].file < g_script.calls[i].file);

    // The unavailable list, without the file that is no module (its place depends on the directory's
    // order), which is listed once when the mask lets it through.
    std::vector<Tarn::UnavailablePluginDesc> reported;
    size_t junk = 0;
    for (const Tarn::UnavailablePluginDesc& u : loader.GetUnavailablePluginDescVector()) {
        if (u.FileName == L"junk.so") {
            ++junk;
            TARN_FUZZ_CHECK(u.Result == Tarn::ResultFailed && u.PluginName.empty());
            TARN_FUZZ_CHECK(u.Reason.rfind(L"not a module: ", 0) == 0);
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
        TARN_FUZZ_CHECK(reported[i].Reason == unavailable[i].Reason);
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
    const auto call = [](unsigned char flags, unsigned char extra, const std::string& name, unsigned char type,
                         unsigned char id) {
        std::string bytes{static_cast<char>(flags), static_cast<char>(extra)};
        bytes += name;
        bytes.resize(2 + 32, '\0');
        return bytes + std::string{static_cast<char>(type), static_cast<char>(id), '\x11'};
    };
    const std::string calls = call(2, 0, "Working codec", 1, 2) + call(1, 0, "Gives no plugin", 1, 3) +
                              call(2, 0, std::string(32, 'N'), 6, 2) + call(0x1E, 0, "Declines", 1, 4);
    const std::string mistakes = call(2, 1, "no licence", 1, 2) + call(2, 3, "Writes past", 1, 2) +
                                 call(3, 0, "Foreign factory", 1, 3) + call(2, 0x24, "Revision 2", 1, 4);
    seeds.push_back({"mistakes", std::string{'\x00', '\x01'} + mistakes});
    seeds.push_back({"marks", std::string{'\x00', '\x01'} + call(2, 0x14, "Revision 1", 1, 2) +
                                  call(2, 2, "Throws int", 1, 2) + call(2, 0x04, "Revision 0", 1, 2) +
                                  call(2, 0, "Plain", 1, 2)});
    for (const unsigned char setup : {0x00, 0x09, 0x12, 0x22, 0x04})
        seeds.push_back({"setup-" + std::to_string(setup), std::string{static_cast<char>(setup), '\x01'} + calls});
}
