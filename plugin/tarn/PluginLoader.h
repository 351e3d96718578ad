/// @file
/// Finds, loads and keeps plugin modules of one directory and creates plugin objects from them.
#pragma once

#include <tarn/Config.h>
#include <tarn/Cs.h>
#include <tarn/Guid.h>
#include <tarn/Plugin.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarn {

/// Finds the plugin modules of one directory, loads them, keeps the usable ones and creates plugin
/// objects from them; every other file it tried is listed in GetUnavailablePluginDescVector.
///
/// Thread safety: every operation but GetUnavailablePluginDescVector holds the loader's lock, also
/// while it calls into modules: module code must not call back into the same loader.
class TARN_API PluginLoader {
public:
    /// A loader with no directory or mask set (SetDir) and nothing loaded.
    PluginLoader();
    /// A copy has the source's directory and mask, no modules loaded and an empty unavailable list.
    PluginLoader(const PluginLoader& other);
    /// Unloads everything (as UnloadAll), then takes the source's directory and mask; returns *this.
    PluginLoader& operator=(const PluginLoader& other);
    /// Unloads everything, as UnloadAll.
    virtual ~PluginLoader();

    /// The plugin directory (one trailing backslash is dropped) and the file mask ("*.*" if empty).
    /// Paths use the backslash as separator.
    /// @param dir   the directory; empty for the current directory
    /// @param mask  a file name pattern with the wildcards * and ?, compared as the platform's file
    ///              system compares names (case-sensitive on POSIX)
    void SetDir(const std::wstring& dir, const std::wstring& mask = std::wstring());

    /// Replaces the loaded set and the unavailable list with the outcome of a new scan of the
    /// directory, and returns ResultSucceeded (also when the directory is missing or nothing is
    /// kept). Entries are tried in the order of the directory search (sorted by name). A module is
    /// kept when its GetPluginDesc returns 0 without throwing or writing past the descriptor, its
    /// descriptor names no other major interface revision, its CreatePlugin lies in the module itself
    /// and makes a trial object (deleted at once) without throwing, and it passes the filters; every
    /// other file is reported with its reason.
    int LoadAll();
    /// As LoadAll, keeping only modules of this plugin kind (their descriptor's TypeId).
    int LoadFromTypeId(const Guid& typeId);  // only modules of this plugin kind
    /// As LoadAll, keeping only the module of this plugin (its descriptor's PluginId).
    int LoadFromId(const Guid& id);          // only the module of this plugin

    /// Releases every module and empties the unavailable list; the directory and mask stay.
    /// Every plugin object made from the modules must be deleted before.
    void UnloadAll();

    /// The number of modules kept.
    unsigned long long GetPluginCount() const;
    /// The descriptor of the module at index (0 to GetPluginCount() - 1), or null; valid until the
    /// next unloading.
    const PluginDesc* GetPluginDesc(unsigned long long index) const;
    /// The file name (without the directory) of the module at index, or empty.
    std::wstring GetPluginFileName(unsigned long long index) const;
    /// A new plugin object from the module at index, or null (index out of range, CreatePlugin gave
    /// null or threw). The caller deletes it before the loader unloads the module.
    Plugin* NewPlugin(unsigned long long index) const;
    /// A new plugin object from the module whose PluginId is id, as NewPlugin(index). Of modules
    /// with the same PluginId, the one loaded last answers the identifier.
    Plugin* NewPlugin(const Guid& id) const;

    /// The files tried and not kept by the last Load..., each with its reason.
    /// Read without the lock: valid until the next Load... or UnloadAll, which no other thread may
    /// run meanwhile.
    const std::vector<UnavailablePluginDesc>& GetUnavailablePluginDescVector() const;

protected:
    /// The scan behind the Load... operations. Filters: a module is kept when its TypeId matches
    /// typeId and its PluginId matches id; a null filter lets every module pass. Returns
    /// ResultSucceeded.
    int Load(const Guid* typeId, const Guid* id);

private:
    struct PluginModule;

    std::wstring dir_;
    std::wstring mask_;
    std::deque<std::unique_ptr<PluginModule>> modules_;
    std::map<Guid, PluginModule*> byId_;
    std::vector<UnavailablePluginDesc> unavailable_;
    Cs lock_;
};

}  // namespace Tarn
