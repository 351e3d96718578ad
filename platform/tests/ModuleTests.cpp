#include "platform/Module.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <dlfcn.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using Tarn::Platform::Module;

#if !defined(_WIN32)
// A bare or relative name is a file of the current directory, never a library of the system's
// search path with the same name: a file there that is no module loads nothing, even though the
// system has a library of that name.
TEST(Module, BareNamesAreFilesOfTheCurrentDirectory) {
    // The system finds libm.so.6 on its search path.
    void* system = ::dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(system, nullptr);
    ::dlclose(system);
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("tarn-module-" + std::to_string(rd()));
    fs::create_directories(dir / "sub");
    for (const fs::path& p : {dir / "libm.so.6", dir / "sub" / "libm.so.6"}) std::ofstream(p) << "not a module";
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    for (const wchar_t* name : {L"libm.so.6", L"sub\\libm.so.6", L"sub/libm.so.6", L"libc.so.6"}) {
        const Module module = Module::Load(name);
        EXPECT_FALSE(module.IsLoaded()) << fs::path(name).string();
        EXPECT_EQ(module.GetSymbol("cos"), nullptr) << fs::path(name).string();
    }
    fs::current_path(before);
    fs::remove_all(dir);
}
#endif

}  // namespace
