// Helpers of the plugin tests: temporary plugin directories laid out from the test modules, and a
// look at whether a module is loaded in the process.
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  include <process.h>
#else
#  include <dlfcn.h>
#  include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace TarnTest {

namespace fs = std::filesystem;

// Names compare as the file system does: case-sensitive on POSIX, not on Windows.
#if defined(_WIN32)
constexpr bool kCaseSensitiveNames = false;
inline int ProcessId() { return _getpid(); }
#else
constexpr bool kCaseSensitiveNames = true;
inline int ProcessId() { return ::getpid(); }
#endif

// A reference of the caller's own on a module, loading it if need be (null when it cannot be
// loaded); DropReference releases it.
inline void* TakeReference(const fs::path& path) {
#if defined(_WIN32)
    return LoadLibraryW(fs::path(path).make_preferred().c_str());
#else
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}
inline void DropReference(void* handle) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    ::dlclose(handle);
#endif
}

// A fresh directory under the system's temporary directory, removed with its contents at the end.
class TempDir {
public:
    TempDir() {
        static std::atomic<unsigned> counter{0};
        path_ = fs::temp_directory_path() /
                ("tarn-plugin-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& Path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

    // Copies a built module under the given file name.
    fs::path AddModule(const char* builtModule, const std::string& name) const {
        fs::copy_file(builtModule, path_ / name, fs::copy_options::overwrite_existing);
        return path_ / name;
    }
    fs::path AddFile(const std::string& name, const std::string& content) const {
        std::ofstream(path_ / name, std::ios::binary) << content;
        return path_ / name;
    }
    fs::path AddDir(const std::string& name) const {
        fs::create_directories(path_ / name);
        return path_ / name;
    }
    // The directory in the library's path form, with backslashes as separators.
    std::wstring LibraryPath() const { return ToLibraryPath(path_); }

    static std::wstring ToLibraryPath(const fs::path& path) {
        std::wstring text = path.wstring();
        for (wchar_t& c : text)
            if (c == L'/') c = L'\\';
        return text;
    }

private:
    fs::path path_;
};

// A module already loaded in the process, looked up without loading it; released on destruction.
class LoadedModule {
public:
    explicit LoadedModule(const fs::path& path) : handle_(Find(path)) {}
    ~LoadedModule() {
        if (handle_) DropReference(handle_);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool IsLoaded() const { return handle_ != nullptr; }
    // The test modules' object counters: objects made so far, objects alive.
    int Created() const { return Call("TestCreatedObjects"); }
    int Live() const { return Call("TestLiveObjects"); }

private:
    // A reference on the module if it is loaded; never loads it.
    static void* Find(const fs::path& path) {
#if defined(_WIN32)
        HMODULE module = nullptr;
        return GetModuleHandleExW(0, fs::path(path).make_preferred().c_str(), &module) ? module : nullptr;
#else
        return ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
#endif
    }
    int Call(const char* name) const {
        if (!handle_) return -1;
#if defined(_WIN32)
        FARPROC symbol = GetProcAddress(static_cast<HMODULE>(handle_), name);
        auto fn = reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(symbol));
#else
        auto fn = reinterpret_cast<int (*)()>(::dlsym(handle_, name));
#endif
        return fn ? fn() : -1;
    }
    void* handle_;
};

inline bool IsModuleLoaded(const fs::path& path) { return LoadedModule(path).IsLoaded(); }

// A sample plugin module: the one named by the environment variable (built against an installed
// package), else the one built in this tree (null when the samples are not built).
inline const char* SampleModule(const char* variable, const char* built) {
    if (const char* path = std::getenv(variable); path && *path) return path;
    return built;
}

// Changes the current directory for a scope.
class CurrentDir {
public:
    explicit CurrentDir(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~CurrentDir() { fs::current_path(saved_); }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    fs::path saved_;
};

}  // namespace TarnTest
