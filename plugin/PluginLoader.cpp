/*
 * Loads the plugin modules of one directory and creates plugin objects from them. SetDir stores
 * the directory and mask; Load then drops the previous modules, tries each matching file and puts
 * it either into modules_ and byId_ or, with a reason, into unavailable_. The accessors look
 * modules up by index or identifier under lock_. A plugin object runs code of its module, so it
 * must be deleted before the next load, unload, assignment to the loader or the loader's
 * destruction.
 */
#include <tarn/PluginLoader.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include "platform/DirectorySearch.h"
#include "platform/Module.h"

#include <cstring>

namespace Tarn {

// A usable module: its handle (released when the record goes) and the descriptor it filled.
struct PluginLoader::PluginModule {
    // First member, so destroyed last: the module is still loaded while the other members go.
    Platform::Module Module;
    PluginDesc Desc{};
    std::wstring FileName;
};

PluginLoader::PluginLoader() = default;

// Only the settings are copied. The new loader has no modules until it loads them itself.
PluginLoader::PluginLoader(const PluginLoader& other) {
    CsLocker hold(other.lock_);
    dir_ = other.dir_;
    mask_ = other.mask_;
}

PluginLoader& PluginLoader::operator=(const PluginLoader& other) {
    if (this == &other) return *this;
    // The source's settings are taken under its lock, which is released before this loader's own
    // is acquired. Two threads assigning a to b and b to a therefore never hold one lock while
    // waiting for the other.
    std::wstring dir, mask;
    {
        CsLocker hold(other.lock_);
        dir = other.dir_;
        mask = other.mask_;
    }
    CsLocker hold(lock_);
    // UnloadAll takes lock_ again, here and in Load, so the lock has to be recursive.
    UnloadAll();
    dir_.swap(dir);
    mask_.swap(mask);
    return *this;
}

PluginLoader::~PluginLoader() { UnloadAll(); }

void PluginLoader::SetDir(const std::wstring& dir, const std::wstring& mask) {
    CsLocker hold(lock_);
    dir_ = dir;
    mask_ = mask;
    // Load adds the separator itself, so "plugins\" and "plugins" both give "plugins\*.*". One
    // trailing backslash is removed, no more.
    if (!dir_.empty() && dir_.back() == L'\\') dir_.pop_back();
}

int PluginLoader::LoadAll() { return Load(nullptr, nullptr); }
int PluginLoader::LoadFromTypeId(const Guid& typeId) { return Load(&typeId, nullptr); }
int PluginLoader::LoadFromId(const Guid& id) { return Load(nullptr, &id); }

// A null typeId or id means no restriction. The result is ResultSucceeded even when no module was
// usable; callers learn that from the count and the unavailable list.
int PluginLoader::Load(const Guid* typeId, const Guid* id) {
    CsLocker hold(lock_);
    UnloadAll();

    std::wstring pattern;
    if (!dir_.empty()) pattern = dir_ + L'\\';
    pattern += mask_.empty() ? std::wstring(L"*.*") : mask_;

    Platform::DirectorySearch search;
    Platform::DirectoryEntry entry;
    for (bool found = search.First(pattern, entry); found; found = search.Next(entry)) {
        UnavailablePluginDesc report;
        report.FileName = entry.Name;
        // Stays the reason for a file that does not load, lacks the descriptor function, gives no
        // usable descriptor or does not pass the filter.
        report.Result = ResultFailed;
        if (entry.Name == L"." || entry.Name == L".." || entry.IsDirectory) continue;

        // Declared in this order so that the trial object goes before the record, and the record
        // before the module handle: no object of a module outlives its unloading.
        Platform::Module module = Platform::Module::Load(dir_.empty() ? entry.Name : dir_ + L'\\' + entry.Name);
        if (!module.IsLoaded()) {
            unavailable_.push_back(std::move(report));
            continue;
        }
        const auto getDesc = reinterpret_cast<GetPluginDescFunc>(module.GetSymbol(GetPluginDescName));
        if (!getDesc) {
            unavailable_.push_back(std::move(report));
            continue;
        }
        auto record = std::make_unique<PluginModule>();
        if (getDesc(&record->Desc) != 0 || !record->Desc.CreatePlugin) {
            unavailable_.push_back(std::move(report));
            continue;
        }
        const PluginDesc& desc = record->Desc;
        const bool passed = (!typeId || typeId->Test(desc.TypeId)) && (!id || id->Test(desc.PluginId));

        const CreatePluginFunc create = desc.CreatePlugin;
        // One object is created as a test, before the filter counts, so a module that yields none
        // is reported as ResultNotSupported even if the filter would have rejected it.
        std::unique_ptr<Plugin> trial(create());
        if (!trial) {
            // The name may fill its array without a terminator, so the length is bounded by the
            // array.
            const size_t length = strnlen(desc.Name, sizeof desc.Name);
            report.PluginName = mbs_to_tcs(std::string(desc.Name, length), std::locale());
            report.Result = ResultNotSupported;
        } else if (passed) {
            // Reserve the map entry first so that a failed allocation leaves both containers as
            // they were.
            const Guid pluginId = desc.PluginId;
            // If an earlier module has the same identifier, slot is its existing entry and is
            // pointed at the later module below. With modules 0 and 1 sharing an identifier, both
            // stay reachable by index, but lookup by identifier gives module 1.
            const auto [slot, inserted] = byId_.try_emplace(pluginId, nullptr);
            record->Module = std::move(module);
            record->FileName = entry.Name;
            try {
                modules_.push_back(std::move(record));
            } catch (...) {
                // Removes only an entry made just now, whose null pointer NewPlugin would
                // otherwise follow. An older entry still points to its earlier module.
                if (inserted) byId_.erase(slot);
                trial.reset();
                throw;
            }
            // The record lives on the heap, so this pointer stays valid when modules_ grows.
            slot->second = modules_.back().get();
            continue;  // the trial object goes at the end of this iteration; the module stays
        }
        trial.reset();
        unavailable_.push_back(std::move(report));
    }
    search.Close();
    return ResultSucceeded;
}

void PluginLoader::UnloadAll() {
    CsLocker hold(lock_);
    // Reset one by one because clear() does not promise an order. The pointers in byId_ dangle
    // until it is cleared below, which lock_ hides from the other locked functions.
    for (auto& record : modules_) record.reset();  // from the first loaded to the last
    modules_.clear();
    byId_.clear();
    unavailable_.clear();
}

unsigned long long PluginLoader::GetPluginCount() const {
    CsLocker hold(lock_);
    return modules_.size();
}

// The pointer leads into the loaded record and is valid until the modules are unloaded; the lock
// covers only the lookup.
const PluginDesc* PluginLoader::GetPluginDesc(unsigned long long index) const {
    CsLocker hold(lock_);
    return index < modules_.size() ? &modules_[index]->Desc : nullptr;
}

std::wstring PluginLoader::GetPluginFileName(unsigned long long index) const {
    CsLocker hold(lock_);
    return index < modules_.size() ? modules_[index]->FileName : std::wstring();
}

// Each call makes a new object that the caller owns and deletes. The module's function runs while
// lock_ is held.
Plugin* PluginLoader::NewPlugin(unsigned long long index) const {
    CsLocker hold(lock_);
    if (index >= modules_.size()) return nullptr;
    return modules_[index]->Desc.CreatePlugin();
}

Plugin* PluginLoader::NewPlugin(const Guid& id) const {
    CsLocker hold(lock_);
    const auto it = byId_.find(id);
    if (it == byId_.end()) return nullptr;
    return it->second->Desc.CreatePlugin();
}

// Refers to the live list, not a copy; the next load or unload empties it.
const std::vector<UnavailablePluginDesc>& PluginLoader::GetUnavailablePluginDescVector() const {
    return unavailable_;
}

}  // namespace Tarn
