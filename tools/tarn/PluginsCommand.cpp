// tarn plugins: which plugin modules of a directory are usable, and why the others are not.
#include "Command.h"

#include "DirectorySearch.h"  // the library's file-mask rules (platform/, not installed)

#include <tarn/Codec.h>
#include <tarn/DeintFilter.h>
#include <tarn/PluginLoader.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

namespace tarn_tool {

namespace {

// The loader with both filters at once.
class FilteringLoader : public Tarn::PluginLoader {
public:
    using PluginLoader::Load;
};

// The values as typed. An empty mask, type or id means the option was not given, and Run and
// Untried test for that.
struct Options {
    std::string dir, mask, type, id;
    bool json = false;
};

// Kinds without a short name here come out as their identifier text, which --type accepts in the
// same way as the two short names.
std::string KindName(const Tarn::Guid& type) {
    if (type == Tarn::CodecPluginTypeId) return "codec";
    if (type == Tarn::DeintFilterPluginTypeId) return "deint";
    return Narrow(type.ToString());
}

// The argument is the option's name and serves the error message alone. Text that does not parse
// ends the command through UsageError, so callers get a parsed identifier or nothing.
Tarn::Guid ParseGuid(const std::string& text, const std::string& argument) {
    Tarn::Guid id;
    if (!Tarn::Guid::TryParse(Tarn::Utf8ToWide(text), id))
        throw UsageError{argument + ": '" + text + "' is not an identifier {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"};
    return id;
}

// The descriptor's name: up to 32 bytes, ended by a 0 byte unless all 32 are text.
std::string DescName(const Tarn::PluginDesc& desc) {
    // The scan is bounded by the field size, since a name that fills all 32 bytes has no 0 byte to
    // stop at. The length found is then passed on explicitly for the same reason.
    size_t n = 0;
    while (n < sizeof desc.Name && desc.Name[n] != 0) ++n;
    return Narrow(Tarn::mbs_to_tcs(std::string(desc.Name, n)));
}
// True when none of the 32 bytes is 0. A name of 31 characters and its 0 byte still counts as
// ended.
bool NameUnended(const Tarn::PluginDesc& desc) { return std::memchr(desc.Name, 0, sizeof desc.Name) == nullptr; }

// The directory in the loader's path form, where the backslash is the separator.
std::wstring LoaderPath(const std::string& dir) {
    std::wstring path = Tarn::Utf8ToWide(dir);
#if !defined(_WIN32)
    // A POSIX name may hold a backslash; the loader would read it as a separator.
    if (path.find(L'\\') != std::wstring::npos)
        throw UsageError{dir + ": the plugin loader cannot read a directory path with a backslash in it"};
#endif
    // Both separators end up as one form: /opt/plugins becomes \opt\plugins.
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    // The loader drops one trailing separator: the root stays the root that way.
    if (!path.empty() && path.find_first_not_of(L'\\') == std::wstring::npos) path = L"\\.";
    return path;
}

// Files that match the mask but that the loader cannot be handed: on POSIX, names with a backslash.
std::vector<std::string> Untried(const std::string& dir, const std::string& mask) {
    // Stays empty on Windows, where a backslash cannot be part of a file name.
    std::vector<std::string> names;
#if !defined(_WIN32)
    // The error code overloads keep the listing from throwing: a directory that cannot be opened
    // or read further ends the loop, and the names found so far are returned.
    std::error_code ec;
    // The same default as the --mask help states, so an option left out does not hide names here.
    const std::wstring wideMask = mask.empty() ? std::wstring(L"*.*") : Tarn::Utf8ToWide(mask);
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Names without a backslash are left to the loader. A directory is no module, whatever its
        // name, so it is not reported as one that was missed.
        if (name.find('\\') == std::string::npos || it->is_directory(ec)) continue;
        if (Tarn::Platform::MatchesFileMask(Tarn::Utf8ToWide(name), wideMask)) names.push_back(name);
    }
    // Directory iteration has no defined order; sorting makes the output repeatable.
    std::sort(names.begin(), names.end());
#else
    (void)dir;
    (void)mask;
#endif
    return names;
}
const char* const kUntriedReason = "the name holds a backslash, which the loader reads as a separator";

// Reports of modules that only a filter dropped: skipped, not unavailable.
bool Skipped(const Tarn::UnavailablePluginDesc& u) {
    // The test compares the loader's exact wording. If the library changes either text, these
    // modules move to the unavailable list and turn the exit status negative.
    return u.Reason == L"of another kind" || u.Reason == L"another plugin identifier";
}

// Checks the arguments, lets the loader try the directory, then sorts the outcome into four
// groups: usable, unavailable, skipped by a filter and untried. Both output forms are printed from
// the same groups, so a change to one form usually needs its twin in the other.
int Run(const Options& o) {
    std::error_code ec;
    // With an error code the test returns false instead of throwing, so a path that does not exist
    // gets this message too.
    if (!std::filesystem::is_directory(PathOf(o.dir), ec)) throw UsageError{o.dir + ": not a directory"};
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

    // The filters reach the loader as pointers, with null for an option that was not given; type
    // and id therefore matter only when their option text is not empty. The directory and mask
    // must be set before Load, which works on them.
    FilteringLoader loader;
    loader.SetDir(LoaderPath(o.dir), Tarn::Utf8ToWide(o.mask));
    loader.Load(o.type.empty() ? nullptr : &type, o.id.empty() ? nullptr : &id);
    const std::vector<std::string> untried = Untried(o.dir, o.mask);

    const unsigned long long count = loader.GetPluginCount();
    // Pointers are kept here, not copies of the descriptors, so the loader must stay alive and
    // must not load again while they are in use.
    std::vector<const Tarn::PluginDesc*> descs;
    for (unsigned long long i = 0; i < count; ++i) descs.push_back(loader.GetPluginDesc(i));
    // For each module, the first earlier one with its identifier (or -1), and whether NewPlugin by
    // the identifier reaches it: of modules with one identifier, the loader answers with the last.
    std::vector<long long> sameAs(count, -1);
    std::vector<bool> byId(count, true);
    // Identifiers A, B, A, A as an example: modules 2 and 3 get sameAs 0, the others keep -1. Each
    // later match clears the flag of the earlier module, so byId ends as false, true, false, true,
    // with one reachable module for each identifier.
    for (unsigned long long i = 0; i < count; ++i)
        for (unsigned long long j = 0; j < i; ++j)
            if (descs[j]->PluginId == descs[i]->PluginId) {
                // The inner loop counts upwards and the first match stays, so sameAs names the
                // earliest module and not the nearest one.
                if (sameAs[i] < 0) sameAs[i] = static_cast<long long>(j);
                byId[j] = false;
            }
    // The order of the loader's reports is kept within both lists.
    std::vector<Tarn::UnavailablePluginDesc> unavailable, skipped;
    for (const auto& u : loader.GetUnavailablePluginDescVector()) (Skipped(u) ? skipped : unavailable).push_back(u);

    // The four arrays are printed even when empty, so a reader of the JSON can count on their
    // keys.
    if (o.json) {
        std::cout << "{\"plugins\":[";
        for (unsigned long long i = 0; i < count; ++i) {
            const Tarn::PluginDesc& d = *descs[i];
            std::cout << (i ? "," : "") << "{\"index\":" << i << ",\"name\":" << JsonString(DescName(d))
                      << ",\"type\":" << JsonString(KindName(d.TypeId))
                      << ",\"id\":" << JsonString(Narrow(d.PluginId.ToString()))
                      << ",\"file\":" << JsonString(Narrow(loader.GetPluginFileName(i)))
                      << ",\"byId\":" << (byId[i] ? "true" : "false");
            // The optional keys are left out when they do not apply: sameIdAs for the first module
            // with an identifier, nameUnended for a name that has its 0 byte.
            if (sameAs[i] >= 0) std::cout << ",\"sameIdAs\":" << sameAs[i];
            if (NameUnended(d)) std::cout << ",\"nameUnended\":true";
            std::cout << "}";
        }
        std::cout << "],\"unavailable\":[";
        for (size_t i = 0; i < unavailable.size(); ++i) {
            const auto& u = unavailable[i];
            // The code is given as a number and by name, so scripts can compare the number while
            // people read the name.
            std::cout << (i ? "," : "") << "{\"file\":" << JsonString(Narrow(u.FileName)) << ",\"result\":" << u.Result
                      << ",\"resultName\":" << JsonString(Narrow(Tarn::ResultString(u.Result)))
                      << ",\"reason\":" << JsonString(Narrow(u.Reason));
            if (!u.PluginName.empty()) std::cout << ",\"name\":" << JsonString(Narrow(u.PluginName));
            std::cout << "}";
        }
        std::cout << "],\"skipped\":[";
        for (size_t i = 0; i < skipped.size(); ++i)
            std::cout << (i ? "," : "") << "{\"file\":" << JsonString(Narrow(skipped[i].FileName))
                      << ",\"reason\":" << JsonString(Narrow(skipped[i].Reason)) << "}";
        std::cout << "],\"untried\":[";
        for (size_t i = 0; i < untried.size(); ++i)
            std::cout << (i ? "," : "") << "{\"file\":" << JsonString(untried[i])
                      << ",\"reason\":" << JsonString(kUntriedReason) << "}";
        std::cout << "]}\n";
    } else {
        std::cout << count << (count == 1 ? " usable plugin" : " usable plugins") << " in " << Shown(o.dir) << "\n";
        for (unsigned long long i = 0; i < count; ++i) {
            const Tarn::PluginDesc& d = *descs[i];
            std::cout << "  " << i << "  " << Shown(DescName(d)) << "  " << KindName(d.TypeId) << "  "
                      << Narrow(d.PluginId.ToString()) << "  " << Shown(Narrow(loader.GetPluginFileName(i)));
            if (sameAs[i] >= 0) std::cout << "  same identifier as #" << sameAs[i];
            if (NameUnended(d)) std::cout << "  (the name fills its 32 bytes: did it run on over the identifiers?)";
            std::cout << "\n";
        }
        // Prints one line for each identifier that several modules share. It starts from the first
        // of them (sameAs below 0) when a later one has taken over (byId false), so groups are not
        // repeated and single modules print nothing.
        for (unsigned long long i = 0; i < count; ++i)
            if (sameAs[i] < 0 && !byId[i])
                for (unsigned long long j = count; j-- > i;)
                    if (byId[j] && descs[j]->PluginId == descs[i]->PluginId) {
                        std::cout << "  NewPlugin(" << Narrow(descs[i]->PluginId.ToString()) << ") creates from #" << j
                                  << " (" << Shown(Narrow(loader.GetPluginFileName(j))) << ")\n";
                        break;
                    }
        if (!unavailable.empty()) {
            std::cout << unavailable.size() << " unavailable:\n";
            for (const auto& u : unavailable) {
                std::cout << "  " << Shown(Narrow(u.FileName)) << "  " << Narrow(Tarn::ResultString(u.Result));
                if (!u.Reason.empty()) std::cout << "  " << Shown(Narrow(u.Reason));
                if (!u.PluginName.empty()) std::cout << " (plugin \"" << Shown(Narrow(u.PluginName)) << "\")";
                std::cout << "\n";
            }
        }
        if (!skipped.empty()) {
            std::cout << skipped.size() << " skipped by the filter:\n";
            for (const auto& u : skipped)
                std::cout << "  " << Shown(Narrow(u.FileName)) << "  " << Shown(Narrow(u.Reason)) << "\n";
        }
        if (!untried.empty()) {
            std::cout << untried.size() << " not tried:\n";
            for (const auto& name : untried) std::cout << "  " << Shown(name) << "  " << kUntriedReason << "\n";
        }
    }
    // Skipped modules do not count, as the user asked for them to be left out. A single
    // unavailable or untried file makes the result negative, even next to usable plugins.
    return unavailable.empty() && untried.empty() ? kExitOk : kExitNegative;
}

}  // namespace

Registration AddPluginsCommand(CLI::App& parent) {
    CLI::App* app = parent.add_subcommand("plugins", "List the usable plugin modules of a directory and the others");
    // The exit codes promised here come from the last line of Run and, for bad arguments, from the
    // UsageError handler in RunTool; keep the text in step with both.
    app->footer("Exit status: 0 every module is usable, 1 some are unavailable, 2 bad arguments.\n"
                "Every file that matches the mask is tried as a module, in the order of their names; an\n"
                "unavailable one is listed with the loader's result code and the reason. Modules that\n"
                "--type or --id leave out are listed as skipped. Of modules with one plugin identifier,\n"
                "NewPlugin by the identifier creates from the one loaded last.");
    // Shared with the callback, which reads the fields after parsing, when this function has long
    // returned.
    auto o = std::make_shared<Options>();
    app->add_option("DIR", o->dir, "The plugin directory")->required();
    app->add_option("--mask", o->mask, "File name pattern with * and ? (default *.*: every file)");
    // Taken as plain text here; Run turns it into an identifier, so a wrong kind is reported there
    // and not by the parser.
    app->add_option("--type", o->type, "Only plugins of this kind: codec, deint or a type identifier");
    app->add_option("--id", o->id, "Only the plugin with this identifier");
    app->add_flag("--json", o->json, "Print JSON");
    return {app, [o] { return Run(*o); }};
}

}  // namespace tarn_tool
