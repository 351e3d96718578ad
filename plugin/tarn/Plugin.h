// Plugin base class, the plugin module descriptor and the report on an unusable module.
#pragma once

#include <tarn/Config.h>
#include <tarn/Guid.h>

#include <cstddef>
#include <string>

// Exports a plugin module's entry point under its plain, undecorated name:
//   TARN_PLUGIN_EXPORT int GetPluginDesc(Tarn::PluginDesc* desc);
#if defined(_WIN32)
#  define TARN_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#  define TARN_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace Tarn {

// Base of every plugin object. A plugin object is made by its module's CreatePlugin, belongs to
// whoever asked for it and is deleted through the virtual destructor before its module is unloaded.
class TARN_API Plugin {
public:
    Plugin(const Plugin&);
    Plugin& operator=(const Plugin&);  // nothing to copy
    virtual ~Plugin();

    // Prepares the plugin for use; a result code. The library never calls it.
    virtual int Create() = 0;
    // Releases what the plugin holds without deleting it; the object stays usable.
    virtual void Destroy() = 0;
    // The plugin kind's type identifier.
    virtual void GetPluginTypeId(Guid& id) = 0;
    // The plugin's own identifier. The library never calls it.
    virtual void GetPluginId(Guid& id) = 0;

protected:
    Plugin();
};

namespace Detail {
// A Guid from its 16 bytes in memory order, usable in constant expressions.
constexpr Guid GuidFromBytes(const unsigned char (&bytes)[16]) {
    Guid id;
    for (int i = 0; i < 16; ++i) id.Bytes[i] = bytes[i];
    return id;
}
}  // namespace Detail

// Makes a new plugin object that the caller owns, or gives null when it cannot.
using CreatePluginFunc = Plugin* (*)();

#pragma pack(push, 1)
// The fixed 857-byte record a module's GetPluginDesc fills. The host zeroes all of it before the
// call; the reserved regions are never read by the host.
struct PluginDesc {
    unsigned char Reserved0[4];
    char Name[32];  // narrow text, ended by a 0 byte within the field unless all 32 bytes are text
    Guid TypeId;    // the plugin kind
    unsigned char Reserved1[4];
    Guid PluginId;  // this plugin among all plugins
    unsigned char Reserved2[777];
    CreatePluginFunc CreatePlugin;
};
#pragma pack(pop)

static_assert(sizeof(PluginDesc) == 857);
static_assert(offsetof(PluginDesc, Name) == 4);
static_assert(offsetof(PluginDesc, TypeId) == 36);
static_assert(offsetof(PluginDesc, Reserved1) == 52);
static_assert(offsetof(PluginDesc, PluginId) == 56);
static_assert(offsetof(PluginDesc, Reserved2) == 72);
static_assert(offsetof(PluginDesc, CreatePlugin) == 849);

// The module entry point: 0 when the record has been filled and the module offers a plugin; any
// other value declines.
using GetPluginDescFunc = int (*)(PluginDesc* desc);
inline constexpr const char* GetPluginDescName = "GetPluginDesc";

// Report on a module that the loader tried and did not keep.
struct UnavailablePluginDesc {
    std::wstring FileName;    // as found in the plugin directory, without the directory
    std::wstring PluginName;  // the descriptor's Name; set only when CreatePlugin gave null
    int Result = 0;           // ResultNotSupported when CreatePlugin gave null, else ResultFailed
};

}  // namespace Tarn
