#include "platform/Module.h"

#include <windows.h>

#include <vector>

namespace Tarn::Platform {

Module Module::Load(const std::wstring& path) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return Module();
    // LoadLibraryW looks for a bare or relative name along the DLL search path. The module meant is
    // the file the path names, so the path is made absolute first.
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return Module();
    std::vector<wchar_t> full(needed);
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return Module();
    // A file that is not a module must not bring up an error box.
    DWORD previous = 0;
    const BOOL changed = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HMODULE handle = ::LoadLibraryW(full.data());
    if (changed) ::SetThreadErrorMode(previous, nullptr);
    return Module(handle);
}

void* Module::GetSymbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void Module::Release() {
    if (handle_) {
        ::FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

}  // namespace Tarn::Platform
