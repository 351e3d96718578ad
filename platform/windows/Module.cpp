#include "platform/Module.h"

#include <windows.h>

#include <vector>

namespace Tarn::Platform {

namespace {

// The system's text for an error code, without its line end and final full stop.
std::wstring SystemText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text.empty() ? L"error " + std::to_wstring(code) : text;
}

}  // namespace

Module Module::Load(const std::wstring& path, std::wstring* error) {
    const auto fail = [error](const std::wstring& why) {
        if (error) *error = why;
        return Module();
    };
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return fail(L"not a module: no such file");
    // LoadLibraryW looks for a bare or relative name along the DLL search path. The module meant is
    // the file the path names, so the path is made absolute first.
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return fail(L"not a module: " + SystemText(::GetLastError()));
    std::vector<wchar_t> full(needed);
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return fail(L"not a module: " + SystemText(::GetLastError()));
    const DWORD attributes = ::GetFileAttributesW(full.data());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return fail(L"not a regular file");
    // A file that is not a module must not bring up an error box.
    DWORD previous = 0;
    const BOOL changed = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HMODULE handle = ::LoadLibraryW(full.data());
    const DWORD code = ::GetLastError();
    if (changed) ::SetThreadErrorMode(previous, nullptr);
    if (!handle) return fail(L"not a module: " + SystemText(code));
    return Module(handle);
}

void* Module::GetSymbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool Module::Contains(const void* address) const {
    if (!handle_ || !address) return false;
    HMODULE found = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &found))
        return false;
    return found == static_cast<HMODULE>(handle_);
}

void Module::Release() {
    if (handle_) {
        ::FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

}  // namespace Tarn::Platform
