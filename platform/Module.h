// Loading of dynamic modules (plugin modules) for the library's subsystems.
#pragma once

#include <tarn/Config.h>

#include <string>

// Internal to the library (not installed, not exported).
namespace Tarn::Platform {

// One successful load of a module, released exactly once: by Release() or by the destructor.
// Paths use the library's form: the backslash is the separator (the POSIX layer reads it as '/').
// A bare or relative name is taken from the current directory; it is never searched for on the
// system's library path, so the file the path names is the file that is loaded.
class Module {
public:
    Module() = default;
    ~Module() { Release(); }
    Module(Module&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads the module with all its symbols resolved now and kept local to it. Gives an unloaded
    // Module when the file cannot be loaded as a module; error (when given) then says why: "not a
    // regular file", or "not a module: " and the system's text.
    static Module Load(const std::wstring& path, std::wstring* error = nullptr);

    bool IsLoaded() const { return handle_ != nullptr; }
    // Address of an exported symbol, or null when the module does not export it.
    void* GetSymbol(const char* name) const;
    // Whether the address lies in this module's own mapped image (not in one of its dependencies,
    // the program or another module). Never reads the address.
    bool Contains(const void* address) const;
    // Releases the module now; nothing happens when it is not loaded.
    void Release();

private:
    explicit Module(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

inline Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

}  // namespace Tarn::Platform
