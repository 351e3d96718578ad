#include "platform/Module.h"

#include <tarn/Text.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace Tarn::Platform {

Module Module::Load(const std::wstring& path, std::wstring* error) {
    const auto fail = [error](const std::string& why) {
        if (error) *error = Utf8ToWide(why);
        return Module();
    };
    std::string file = WideToUtf8(path);
    if (file.empty() || file.find('\0') != std::string::npos) return fail("not a module: no such file");
    std::replace(file.begin(), file.end(), '\\', '/');
    // dlopen searches the library path for a name without a slash; a bare name means the file in
    // the current directory.
    if (file.find('/') == std::string::npos) file.insert(0, "./");
    // Only a regular file can be a module; opening a FIFO or a device to read it could block.
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return fail("not a module: " + std::generic_category().message(errno));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The message is taken (so that it does not linger for other callers); it starts with the
        // path, which the caller knows.
        const char* text = ::dlerror();
        std::string why = text ? text : "unknown error";
        if (why.compare(0, file.size() + 2, file + ": ") == 0) why.erase(0, file.size() + 2);
        return fail("not a module: " + why);
    }
    return Module(handle);
}

void* Module::GetSymbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}

bool Module::Contains(const void* address) const {
    if (!handle_ || !address) return false;
    link_map* own = nullptr;
    if (::dlinfo(handle_, RTLD_DI_LINKMAP, &own) != 0 || !own) return false;
    Dl_info info{};
    link_map* found = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) == 0) return false;
    return found == own;
}

void Module::Release() {
    if (handle_) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace Tarn::Platform
