/// @file
/// Plugin base class, the plugin module descriptor and the report on an unusable module. The plugin
/// author's guide is docs/plugins.md.
#pragma once

#include <tarn/Config.h>
#include <tarn/Guid.h>
#include <tarn/Result.h>

#include <cstddef>
#include <string>
#include <string_view>

/// @def TARN_PLUGIN_EXPORT
/// Exports a plugin module's entry point under its plain, undecorated name (C linkage):
/// @code
/// TARN_PLUGIN_EXPORT int GetPluginDesc(Tarn::PluginDesc* desc);
/// @endcode
/// The entry point must not let an exception out; Tarn::FillPluginDesc fills the record.
#if defined(_WIN32)
#  define TARN_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#  define TARN_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace Tarn {

/// Base of every plugin object. A plugin object is made by its module's CreatePlugin, belongs to
/// whoever asked for it and is deleted through the virtual destructor before its module is unloaded.
/// Plugin modules derive from the kinds (Codec, DeintFilter, ...), not from Plugin directly.
class TARN_API Plugin {
public:
    Plugin(const Plugin&);             ///< Nothing to copy.
    /// Nothing to copy; returns *this.
    Plugin& operator=(const Plugin&);  // nothing to copy
    /// Virtual: plugin objects are deleted through this class.
    virtual ~Plugin();

    /// Prepares the plugin for use; a result code. The library never calls it.
    virtual int Create() = 0;
    /// Releases what the plugin holds without deleting it; the object stays usable.
    virtual void Destroy() = 0;
    /// The plugin kind's type identifier (CodecPluginTypeId, DeintFilterPluginTypeId, ...).
    /// @param id  receives the identifier
    virtual void GetPluginTypeId(Guid& id) = 0;
    /// The plugin's own identifier. The library never calls it.
    /// @param id  receives the identifier
    virtual void GetPluginId(Guid& id) = 0;

protected:
    /// For derived classes.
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

/// A module's factory: makes a new plugin object that the caller owns (deleted through Plugin's
/// virtual destructor before the module is unloaded), or gives null when it cannot.
using CreatePluginFunc = Plugin* (*)();

#pragma pack(push, 1)
/// The fixed 857-byte record a module's GetPluginDesc fills. The host zeroes all of it before the
/// call; the reserved regions are never read by the host, except the revision mark (see
/// MarkPluginInterfaceRevision).
struct PluginDesc {
    unsigned char Reserved0[4];  ///< The interface revision mark, or anything else (no statement).
    /// The plugin's name: narrow text, ended by a 0 byte within the field unless all 32 bytes are
    /// text.
    char Name[32];  // narrow text, ended by a 0 byte within the field unless all 32 bytes are text
    Guid TypeId;    ///< The plugin kind (CodecPluginTypeId, DeintFilterPluginTypeId, ...).
    unsigned char Reserved1[4];  ///< Not read.
    Guid PluginId;  ///< This plugin among all plugins.
    unsigned char Reserved2[777];  ///< Not read.
    CreatePluginFunc CreatePlugin;  ///< The module's factory; a function of the module itself.
};
#pragma pack(pop)

static_assert(sizeof(PluginDesc) == 857);
static_assert(offsetof(PluginDesc, Name) == 4);
static_assert(offsetof(PluginDesc, TypeId) == 36);
static_assert(offsetof(PluginDesc, Reserved1) == 52);
static_assert(offsetof(PluginDesc, PluginId) == 56);
static_assert(offsetof(PluginDesc, Reserved2) == 72);
static_assert(offsetof(PluginDesc, CreatePlugin) == 849);

/// The module entry point: 0 when the record has been filled and the module offers a plugin; any
/// other value declines.
using GetPluginDescFunc = int (*)(PluginDesc* desc);
/// The name under which a module exports its GetPluginDescFunc (see TARN_PLUGIN_EXPORT).
inline constexpr const char* GetPluginDescName = "GetPluginDesc";

/// The plugin interface revision of these headers: the layout of the descriptor and the order of the
/// virtual operations of Plugin and its kinds. The major revision changes when a module built with
/// other headers would be called wrongly; the minor one when operations are only appended.
inline constexpr unsigned char PluginInterfaceMajor = 1;
/// The minor plugin interface revision of these headers (see PluginInterfaceMajor).
inline constexpr unsigned char PluginInterfaceMinor = 0;

/// A module records the revision it was built for in the descriptor's first reserved field: the two
/// mark bytes, then the major and the minor revision. The host refuses a module whose mark names
/// another major revision; a field without the mark (zeros, as the host leaves it, or anything else
/// a module wrote there) is no statement, and the module is loaded as before.
inline constexpr unsigned char PluginRevisionMark[2] = {0xC3, 0x7A};

/// Writes the revision mark of these headers into desc->Reserved0 (desc not null).
inline void MarkPluginInterfaceRevision(PluginDesc* desc) noexcept {
    desc->Reserved0[0] = PluginRevisionMark[0];
    desc->Reserved0[1] = PluginRevisionMark[1];
    desc->Reserved0[2] = PluginInterfaceMajor;
    desc->Reserved0[3] = PluginInterfaceMinor;
}

/// Fills the record a module's GetPluginDesc gets, marked with the interface revision of these
/// headers, and gives what GetPluginDesc returns: 0, or ResultInvalidParameter with nothing written
/// when desc or create is null or the name does not fit (at most 31 bytes, no 0 byte within):
/// @code
/// TARN_PLUGIN_EXPORT int GetPluginDesc(Tarn::PluginDesc* desc) {
///     return Tarn::FillPluginDesc(desc, "My Codec", Tarn::CodecPluginTypeId, kMyPluginId, &CreateMyCodec);
/// }
/// @endcode
/// @param desc      the host's record
/// @param name      the plugin's name, narrow text
/// @param typeId    the plugin kind
/// @param pluginId  the plugin's own identifier
/// @param create    the module's factory
inline int FillPluginDesc(PluginDesc* desc, std::string_view name, const Guid& typeId, const Guid& pluginId,
                          CreatePluginFunc create) noexcept {
    if (!desc || !create || name.size() >= sizeof desc->Name || name.find('\0') != std::string_view::npos)
        return ResultInvalidParameter;
    MarkPluginInterfaceRevision(desc);
    for (size_t i = 0; i < sizeof desc->Name; ++i) desc->Name[i] = i < name.size() ? name[i] : '\0';
    desc->TypeId = typeId;
    desc->PluginId = pluginId;
    desc->CreatePlugin = create;
    return 0;
}
/// FillPluginDesc with a name given as a character array (a string literal), whose length is
/// checked when the module is compiled.
template <size_t N>
int FillPluginDesc(PluginDesc* desc, const char (&name)[N], const Guid& typeId, const Guid& pluginId,
                   CreatePluginFunc create) noexcept {
    static_assert(N <= sizeof(PluginDesc::Name), "a plugin name holds at most 31 bytes");
    return FillPluginDesc(desc, std::string_view(name), typeId, pluginId, create);
}

/// Report on a module that the loader tried and did not keep
/// (PluginLoader::GetUnavailablePluginDescVector).
struct UnavailablePluginDesc {
    std::wstring FileName;    ///< As found in the plugin directory, without the directory.
    std::wstring PluginName;  ///< The descriptor's Name; set only when CreatePlugin gave null.
    int Result = 0;           ///< ResultNotSupported when CreatePlugin gave null, else ResultFailed.
    /// Why, in a few words: "not a regular file", "not a module: <system text>", "no GetPluginDesc
    /// entry point", "GetPluginDesc declined", "no CreatePlugin", "CreatePlugin gave null", "threw:
    /// <what()>", "wrote past the descriptor", "CreatePlugin outside the module", "interface revision
    /// N.M", "of another kind" (LoadFromTypeId), "another plugin identifier" (LoadFromId); empty only
    /// where nothing more is known.
    std::wstring Reason;
};

}  // namespace Tarn
