// The output writer of the platform's file writers, where a write fails part-way.
#include "platform/FileCreation.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <csignal>
#  include <sys/resource.h>
#  include <sys/wait.h>
#  include <unistd.h>

#  include <algorithm>
#  include <filesystem>
#  include <fstream>
#  include <random>
#  include <sstream>
#  include <string>
#  include <vector>
#endif

namespace {

#if !defined(_WIN32)
namespace fs = std::filesystem;
using Tarn::Platform::OutputFile;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A write that fails part-way (the file-size limit of a child process cuts it short) makes the
// commit fail: the old file stays whole, a new name is not created, nothing temporary is left, and
// the same object afterwards writes a file as if fresh.
TEST(OutputFiles, AWriteFailingPartWayKeepsTheOldFile) {
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("tarn-output-" + std::to_string(rd()));
    fs::create_directories(dir);
    const fs::path target = dir / "target.bin";
    for (const bool firstWriteFits : {false, true}) {
        for (const fs::path& path : {target, dir / "never.bin"}) {
            std::ofstream(target, std::ios::binary | std::ios::trunc) << "the old contents";
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Past the limit a write gets EFBIG instead of the signal.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
                const rlim_t unlimited = limit.rlim_cur;
                limit.rlim_cur = 4096;
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
                const std::string big(64 * 1024, 'n');
                int bad = 0;
                OutputFile file;
                if (file.Create(path.wstring(), OutputFile::Replace) == 0) ::_exit(101);
                if (firstWriteFits && file.Write(big.data(), 1000) == 0) bad |= 1;
                if (file.Write(big.data(), big.size()) != 0) bad |= 2;  // cut short at 4096 bytes
                if (file.Write("x", 1) != 0) bad |= 4;
                if (file.Commit() != 0) bad |= 8;
                limit.rlim_cur = unlimited;
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
                if (file.Create((dir / "reused.bin").wstring(), OutputFile::Replace) == 0 ||
                    file.Write("fine", 4) == 0 || file.Commit() == 0)
                    bad |= 16;
                ::_exit(bad);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 0) << path << (firstWriteFits ? " after a write that fits" : "")
                                              << ": 1 first write failed, 2 the cut write succeeded, "
                                                 "4 a later write succeeded, 8 the commit succeeded, "
                                                 "16 the object failed again once reused";
            EXPECT_EQ(Slurp(target), "the old contents") << path;
            EXPECT_EQ(Slurp(dir / "reused.bin"), "fine") << path;
            fs::remove(dir / "reused.bin");
            EXPECT_EQ(Entries(dir), std::vector<std::string>{"target.bin"}) << path;
        }
    }
    fs::remove_all(dir);
}
#endif

}  // namespace
