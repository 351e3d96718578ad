// tarn plugins: which plugin modules of a directory are usable, and why the others are not.
#include "Command.h"

#include <tarn/Codec.h>
#include <tarn/DeintFilter.h>
#include <tarn/PluginLoader.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include <filesystem>
#include <iostream>
#include <memory>

namespace tarn_tool {

namespace {

// The loader with both filters at once.
class FilteringLoader : public Tarn::PluginLoader {
public:
    using PluginLoader::Load;
};

struct Options {
    std::string dir, mask, type, id;
    bool json = false;
};

std::string KindName(const Tarn::Guid& type) {
    if (type == Tarn::CodecPluginTypeId) return "codec";
    if (type == Tarn::DeintFilterPluginTypeId) return "deint";
    return Narrow(type.ToString());
}

Tarn::Guid ParseGuid(const std::string& text, const std::string& argument) {
    Tarn::Guid id;
    if (!Tarn::Guid::TryParse(Tarn::Utf8ToWide(text), id))
        throw UsageError{argument + ": '" + text + "' is not an identifier {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"};
    return id;
}

// The descriptor's name: up to 32 bytes, ended by a 0 byte unless all 32 are text.
std::string DescName(const Tarn::PluginDesc& desc) {
    size_t n = 0;
    while (n < sizeof desc.Name && desc.Name[n] != 0) ++n;
    return Narrow(Tarn::mbs_to_tcs(std::string(desc.Name, n)));
}

int Run(const Options& o) {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.dir, ec)) throw UsageError{o.dir + ": not a directory"};
    Tarn::Guid type, id;
    if (!o.type.empty()) {
        if (o.type == "codec")
            type = Tarn::CodecPluginTypeId;
        else if (o.type == "deint")
            type = Tarn::DeintFilterPluginTypeId;
        else
            type = ParseGuid(o.type, "--type");
    }
    if (!o.id.empty()) id = ParseGuid(o.id, "--id");

    // The loader speaks the backslash as separator.
    std::wstring dir = Tarn::Utf8ToWide(o.dir);
    for (wchar_t& c : dir)
        if (c == L'/') c = L'\\';
    FilteringLoader loader;
    loader.SetDir(dir, Tarn::Utf8ToWide(o.mask));
    loader.Load(o.type.empty() ? nullptr : &type, o.id.empty() ? nullptr : &id);

    const unsigned long long count = loader.GetPluginCount();
    const auto& unavailable = loader.GetUnavailablePluginDescVector();
    if (o.json) {
        std::cout << "{\"plugins\":[";
        for (unsigned long long i = 0; i < count; ++i) {
            const Tarn::PluginDesc& d = *loader.GetPluginDesc(i);
            std::cout << (i ? "," : "") << "{\"index\":" << i << ",\"name\":" << JsonString(DescName(d))
                      << ",\"type\":" << JsonString(KindName(d.TypeId))
                      << ",\"id\":" << JsonString(Narrow(d.PluginId.ToString()))
                      << ",\"file\":" << JsonString(Narrow(loader.GetPluginFileName(i))) << "}";
        }
        std::cout << "],\"unavailable\":[";
        for (size_t i = 0; i < unavailable.size(); ++i) {
            const auto& u = unavailable[i];
            std::cout << (i ? "," : "") << "{\"file\":" << JsonString(Narrow(u.FileName))
                      << ",\"result\":" << u.Result << ",\"reason\":" << JsonString(Narrow(Tarn::ResultString(u.Result)));
            if (!u.PluginName.empty()) std::cout << ",\"name\":" << JsonString(Narrow(u.PluginName));
            std::cout << "}";
        }
        std::cout << "]}\n";
    } else {
        std::cout << count << (count == 1 ? " usable plugin" : " usable plugins") << " in " << Shown(o.dir) << "\n";
        for (unsigned long long i = 0; i < count; ++i) {
            const Tarn::PluginDesc& d = *loader.GetPluginDesc(i);
            std::cout << "  " << i << "  " << Shown(DescName(d)) << "  " << KindName(d.TypeId) << "  "
                      << Narrow(d.PluginId.ToString()) << "  " << Shown(Narrow(loader.GetPluginFileName(i))) << "\n";
        }
        if (!unavailable.empty()) {
            std::cout << unavailable.size() << " unavailable:\n";
            for (const auto& u : unavailable) {
                std::cout << "  " << Shown(Narrow(u.FileName)) << "  " << Narrow(Tarn::ResultString(u.Result));
                if (!u.PluginName.empty()) std::cout << " (plugin \"" << Shown(Narrow(u.PluginName)) << "\" made no object)";
                std::cout << "\n";
            }
        }
    }
    return unavailable.empty() ? kExitOk : kExitNegative;
}

}  // namespace

Registration AddPluginsCommand(CLI::App& parent) {
    CLI::App* app = parent.add_subcommand("plugins", "List the usable plugin modules of a directory and the others");
    app->footer("Exit status: 0 every module is usable, 1 some are unavailable, 2 bad arguments.\n"
                "Every file that matches the mask is tried as a module.");
    auto o = std::make_shared<Options>();
    app->add_option("DIR", o->dir, "The plugin directory")->required();
    app->add_option("--mask", o->mask, "File name pattern with * and ? (default *.*: every file)");
    app->add_option("--type", o->type, "Only plugins of this kind: codec, deint or a type identifier");
    app->add_option("--id", o->id, "Only the plugin with this identifier");
    app->add_flag("--json", o->json, "Print JSON");
    return {app, [o] { return Run(*o); }};
}

}  // namespace tarn_tool
