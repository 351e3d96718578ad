// A host that does not link the library: it loads it, makes and saves an image, and unloads it
// again, many times and on several threads at once. The imaging layer starts on the first image
// call of each loaded copy and is never started or stopped while the library loads or unloads.
#include <gtest/gtest.h>

#include <tarn/Image.h>
#include <tarn/Result.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The exported creation and destruction calls, by their C++ names.
constexpr const char* kCreateImage = "_ZN4Tarn11CreateImageERKh";
constexpr const char* kDestroyImage = "_ZN4Tarn12DestroyImageERPNS_5ImageE";
using CreateImageFn = Tarn::Image* (*)(const unsigned char&);
using DestroyImageFn = void (*)(Tarn::Image*&);

class Library {
public:
    Library() {
#if defined(_WIN32)
        handle_ = LoadLibraryW(fs::path(TARN_LIBRARY_PATH).make_preferred().c_str());
#else
        handle_ = dlopen(TARN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~Library() {
#if defined(_WIN32)
        if (handle_ != nullptr) {
            EXPECT_NE(FreeLibrary(handle_), 0);
        }
#else
        if (handle_ != nullptr) {
            EXPECT_EQ(dlclose(handle_), 0);
        }
#endif
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    template <typename F>
    F Get(const char* name) const {
#if defined(_WIN32)
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle_, name)));
#else
        return reinterpret_cast<F>(dlsym(handle_, name));
#endif
    }

private:
#if defined(_WIN32)
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
};

// Loads the library, saves a small picture as the format to a new file at path and checks its
// size, unloads the library. Returns what failed, or empty.
std::string LoadUseUnload(unsigned char format, const fs::path& path) {
    Library library;
    if (!library.Loaded()) return "not loaded";
    const auto create = library.Get<CreateImageFn>(kCreateImage);
    const auto destroy = library.Get<DestroyImageFn>(kDestroyImage);
    if (create == nullptr || destroy == nullptr) return "no entry points";
    Tarn::Image* image = create(format);
    if (image == nullptr) return "no image";
    std::vector<unsigned char> frame(16 * 8 * 3);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 7);
    Tarn::VideoRawDesc desc{};
    desc.Width = 16;
    desc.Height = 8;
    desc.ColorSpace = Tarn::ColorSpaceRgb24;
    std::string failed;
    if (image->LoadFromRawFrame(frame.data(), frame.size(), desc) != 1) failed = "raw frame refused";
    const std::wstring target = path.wstring();
    if (failed.empty() && image->SaveToFile(target) != Tarn::ResultSucceeded) failed = "not saved";
    destroy(image);
    if (image != nullptr) failed += " (destroy left the pointer)";
    if (failed.empty()) {
        std::ifstream in(path, std::ios::binary);
        std::string start(4, '\0');
        in.read(start.data(), 4);
        std::error_code ec;
        const bool bmp = format == Tarn::ImageFormatBmp;
        // A 16x8 24-bit BMP: 54 header bytes and 8 rows of 48.
        if (start.substr(0, bmp ? 2 : 4) != (bmp ? "BM" : "\x89PNG") || (bmp && fs::file_size(path, ec) != 54 + 8 * 48))
            failed = "not the file expected";
    }
    std::error_code ec;
    fs::remove(path, ec);
    return failed;
}

class DllHost : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tarn-dll-host-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(DllHost, LoadUseAndUnloadRepeatedly) {
    for (int round = 0; round < 12; ++round) {
        const unsigned char format = round % 2 ? Tarn::ImageFormatPng : Tarn::ImageFormatBmp;
        ASSERT_EQ(LoadUseUnload(format, dir_ / ("r" + std::to_string(round))), "") << round;
#if defined(_WIN32)
        // Unloaded for real: the next round starts from a freshly loaded copy.
        EXPECT_EQ(GetModuleHandleW(fs::path(TARN_LIBRARY_PATH).filename().c_str()), nullptr) << round;
#endif
    }
}

TEST_F(DllHost, LoadUseAndUnloadOnSeveralThreads) {
    constexpr int kThreads = 4, kRounds = 10;
    std::atomic<int> failures{0};
    std::vector<std::string> first(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string failed =
                    LoadUseUnload((t + round) % 2 ? Tarn::ImageFormatPng : Tarn::ImageFormatBmp,
                                  dir_ / ("t" + std::to_string(t) + "-" + std::to_string(round)));
                if (!failed.empty() && failures++ == 0) first[t] = failed;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(first[t], "") << "thread " << t;
}

}  // namespace
