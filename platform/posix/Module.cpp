#include "platform/Module.h"

#include <tarn/Text.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>

namespace Tarn::Platform {

Module Module::Load(const std::wstring& path) {
    std::string file = WideToUtf8(path);
    if (file.empty() || file.find('\0') != std::string::npos) return Module();
    std::replace(file.begin(), file.end(), '\\', '/');
    // dlopen searches the library path for a name without a slash; a bare name means the file in
    // the current directory.
    if (file.find('/') == std::string::npos) file.insert(0, "./");
    // Only a regular file can be a module; opening a FIFO or a device to read it could block.
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Module();
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) ::dlerror();  // drop the message so that it does not linger for other callers
    return Module(handle);
}

void* Module::GetSymbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}

void Module::Release() {
    if (handle_) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace Tarn::Platform
