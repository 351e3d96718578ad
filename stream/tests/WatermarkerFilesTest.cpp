// The watermarker's file operations against what is not a plain, still file: directories, devices,
// FIFOs, links to them, and files that grow while they are read.
#include <tarn/Watermarker.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#  include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using Tarn::Watermarker;

class WatermarkerFiles : public testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("tarn-wm-files-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
        return dir_ / name;
    }
    // Results of the three file operations: GetCode, GetVisibleCode, IsDamaged.
    std::vector<int> Results(const fs::path& p) {
        std::vector<int> results;
        for (int op = 0; op < 2; ++op) {
            unsigned char* code = nullptr;
            results.push_back(op == 0 ? wm_.GetCode(p.wstring(), code) : wm_.GetVisibleCode(p.wstring(), code));
            delete[] code;
        }
        results.push_back(wm_.IsDamaged(p.wstring()));
        return results;
    }
    // A file of n bytes that ends with its own code.
    fs::path Sealed(const std::string& name, size_t n) {
        std::string data(n, '\0');
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>(i * 31 + i / 977);
        unsigned char* code = nullptr;
        EXPECT_EQ(wm_.GetCode(reinterpret_cast<const unsigned char*>(data.data()), data.size(), code), 1);
        data.append(reinterpret_cast<const char*>(code), wm_.GetCodeSize());
        delete[] code;
        return Write(name, data);
    }

    Watermarker wm_;
    fs::path dir_;
};

TEST_F(WatermarkerFiles, OnlyRegularFilesAreRead) {
    const fs::path sealed = Sealed("sealed", 5000);
    ASSERT_EQ(Results(sealed), (std::vector<int>{1, 1, 0}));
    fs::create_directory(dir_ / "dir");
    std::vector<fs::path> refused = {dir_ / "dir", dir_ / "missing"};
#if defined(_WIN32)
    refused.push_back(L"NUL");
#else
    // FIFOs without a writer: an open that waited for one would hang the test.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "fifo", dir_ / "link-to-fifo");
    for (const char* p : {"/dev/zero", "/dev/null", "/dev/urandom"}) refused.push_back(p);
    refused.push_back(dir_ / "fifo");
    refused.push_back(dir_ / "link-to-fifo");
    // A link to a regular file is read as that file.
    fs::create_symlink(sealed, dir_ / "link-to-sealed");
    EXPECT_EQ(Results(dir_ / "link-to-sealed"), (std::vector<int>{1, 1, 0}));
#endif
    for (const fs::path& p : refused) EXPECT_EQ(Results(p), (std::vector<int>{0, 0, 0})) << p;
}

// Appends to a file until stopped, from another thread, as a recorder that is still writing would.
class Appender {
public:
    explicit Appender(const fs::path& p) : thread_([this, p] {
        std::ofstream out(p, std::ios::binary | std::ios::app);
        while (!stop_) {
            out << 'x' << std::flush;
            ++appended_;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }) {
        while (appended_ == 0) std::this_thread::yield();
    }
    ~Appender() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> appended_{0};
    std::thread thread_;
};

TEST_F(WatermarkerFiles, AFileThatGrowsWhileReadGivesNoAnswer) {
    // Large enough that reading it takes many times the appender's step.
    const fs::path p = Sealed("growing", size_t{24} << 20);
    ASSERT_EQ(Results(p), (std::vector<int>{1, 1, 0}));
    std::vector<int> codes, damaged;
    {
        Appender appender(p);
        for (int i = 0; i < 3; ++i) {
            unsigned char* code = nullptr;
            codes.push_back(wm_.GetCode(p.wstring(), code));
            delete[] code;
            // Appended data makes the stored code look wrong; a file that is still changing is not
            // called damaged, since nothing can be said of it.
            damaged.push_back(wm_.IsDamaged(p.wstring()));
        }
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(damaged, (std::vector<int>{0, 0, 0}));
    // Once it is still again, the appended bytes are found.
    EXPECT_EQ(wm_.IsDamaged(p.wstring()), 1);
}

}  // namespace
