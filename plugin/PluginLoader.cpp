#include <tarn/PluginLoader.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include "platform/DirectorySearch.h"
#include "platform/Module.h"

#include <cstddef>
#include <cstring>
#include <exception>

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

namespace {

// The record a module fills, with guard bytes after it: a module whose own idea of the descriptor
// is larger (an unpacked struct, say) writes into them, and is refused before anything it wrote is
// used.
struct GuardedDesc {
    PluginDesc Desc;
    unsigned char Guard[1191];  // 2048 bytes in all
};
static_assert(offsetof(GuardedDesc, Guard) == sizeof(PluginDesc));

// Not a constant byte, so that a module writing any one value over the guard is seen.
unsigned char GuardByte(size_t i) { return static_cast<unsigned char>(0xA5 ^ (i * 29)); }

void Prepare(GuardedDesc& filled) {
    std::memset(static_cast<void*>(&filled.Desc), 0, sizeof filled.Desc);  // every byte, as modules expect
    for (size_t i = 0; i < sizeof filled.Guard; ++i) filled.Guard[i] = GuardByte(i);
}

bool GuardIntact(const GuardedDesc& filled) {
    for (size_t i = 0; i < sizeof filled.Guard; ++i)
        if (filled.Guard[i] != GuardByte(i)) return false;
    return true;
}

std::wstring ThrownText(const std::exception& e) {
    const char* what = e.what();
    return L"threw: " + mbs_to_tcs(what ? std::string(what) : std::string(), std::locale());
}
const wchar_t* const kThrownUnknown = L"threw: an exception that is not a std::exception";

// Calls a module's CreatePlugin; an exception is caught and described in thrown.
Plugin* CreateCaught(CreatePluginFunc create, std::wstring& thrown) {
    try {
        return create();
    } catch (const std::exception& e) {
        thrown = ThrownText(e);
    } catch (...) {
        thrown = kThrownUnknown;
    }
    return nullptr;
}

}  // namespace

int PluginLoader::Load(const Guid* typeId, const Guid* id) {
    CsLocker hold(lock_);
    UnloadAll();

    std::wstring pattern;
    if (!dir_.empty()) pattern = dir_ + L'\\';
    pattern += mask_.empty() ? std::wstring(L"*.*") : mask_;

    const auto filled = std::make_unique<GuardedDesc>();
    Platform::DirectorySearch search;
    Platform::DirectoryEntry entry;
    for (bool found = search.First(pattern, entry); found; found = search.Next(entry)) {
        UnavailablePluginDesc report;
        report.FileName = entry.Name;
        report.Result = ResultFailed;
        if (entry.Name == L"." || entry.Name == L".." || entry.IsDirectory) continue;
        const auto refuse = [this, &report](std::wstring reason) {
            report.Reason = std::move(reason);
            unavailable_.push_back(std::move(report));
        };

        // Declared in this order so that the trial object goes before the record, and the record
        // before the module handle: no object of a module outlives its unloading.
        std::wstring error;
        Platform::Module module =
            Platform::Module::Load(dir_.empty() ? entry.Name : dir_ + L'\\' + entry.Name, &error);
        if (!module.IsLoaded()) {
            refuse(std::move(error));
            continue;
        }
        const auto getDesc = reinterpret_cast<GetPluginDescFunc>(module.GetSymbol(GetPluginDescName));
        if (!getDesc) {
            refuse(L"no GetPluginDesc entry point");
            continue;
        }
        Prepare(*filled);
        int declined = 0;
        std::wstring thrown;
        try {
            declined = getDesc(&filled->Desc);
        } catch (const std::exception& e) {
            thrown = ThrownText(e);
        } catch (...) {
            thrown = kThrownUnknown;
        }
        if (!thrown.empty()) {
            refuse(std::move(thrown));
            continue;
        }
        if (!GuardIntact(*filled)) {
            refuse(L"wrote past the descriptor");
            continue;
        }
        if (declined != 0) {
            refuse(L"GetPluginDesc declined");
            continue;
        }
        const PluginDesc& desc = filled->Desc;
        const unsigned char* mark = desc.Reserved0;
        if (mark[0] == PluginRevisionMark[0] && mark[1] == PluginRevisionMark[1] && mark[2] != PluginInterfaceMajor) {
            refuse(L"interface revision " + std::to_wstring(mark[2]) + L'.' + std::to_wstring(mark[3]));
            continue;
        }
        const CreatePluginFunc create = desc.CreatePlugin;
        if (!create) {
            refuse(L"no CreatePlugin");
            continue;
        }
        if (!module.Contains(reinterpret_cast<const void*>(create))) {
            refuse(L"CreatePlugin outside the module");
            continue;
        }
        auto record = std::make_unique<PluginModule>();
        record->Desc = desc;
        const bool kind = !typeId || typeId->Test(desc.TypeId);
        const bool passed = kind && (!id || id->Test(desc.PluginId));

        std::unique_ptr<Plugin> trial(CreateCaught(create, thrown));
        if (!thrown.empty()) {
            refuse(std::move(thrown));
            continue;
        }
        if (!trial) {
            const size_t length = strnlen(desc.Name, sizeof desc.Name);
            report.PluginName = mbs_to_tcs(std::string(desc.Name, length), std::locale());
            report.Result = ResultNotSupported;
            refuse(L"CreatePlugin gave null");
            continue;
        }
        if (passed) {
            // Reserve the map entry first so that a failed allocation leaves both containers as
            // they were.
            const Guid pluginId = record->Desc.PluginId;
            const auto [slot, inserted] = byId_.try_emplace(pluginId, nullptr);
            record->Module = std::move(module);
            record->FileName = entry.Name;
            try {
                modules_.push_back(std::move(record));
            } catch (...) {
                if (inserted) byId_.erase(slot);
                trial.reset();
                throw;
            }
            slot->second = modules_.back().get();
            continue;  // the trial object goes at the end of this iteration; the module stays
        }
        trial.reset();
        refuse(kind ? L"another plugin identifier" : L"of another kind");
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

Plugin* PluginLoader::NewPlugin(unsigned long long index) const {
    CsLocker hold(lock_);
    if (index >= modules_.size()) return nullptr;
    std::wstring thrown;
    return CreateCaught(modules_[index]->Desc.CreatePlugin, thrown);
}

Plugin* PluginLoader::NewPlugin(const Guid& id) const {
    CsLocker hold(lock_);
    const auto it = byId_.find(id);
    if (it == byId_.end()) return nullptr;
    std::wstring thrown;
    return CreateCaught(it->second->Desc.CreatePlugin, thrown);
}

// Refers to the live list, not a copy; the next load or unload empties it.
const std::vector<UnavailablePluginDesc>& PluginLoader::GetUnavailablePluginDescVector() const {
    return unavailable_;
}

}  // namespace Tarn
