// The command-line tool as a whole process: `tarn watermark code` of a 4 KiB file against
// `openssl dgst -sha256` of the same file (start-up, reading the file and the digest, for both).
// Each iteration starts both, one after the other, so the ratio holds while the machine's speed
// drifts; the counters give each command's time per run and their ratio (target: at most 2.0).
//
//   tarn_tool_bench --benchmark_repetitions=5   (the tool is the one this build made)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileSize = 4096;

// A file of kFileSize random bytes, removed at the end.
class InputFile {
public:
    InputFile() : path_(fs::temp_directory_path() / ("tarn_tool_bench_" + std::to_string(getpid()) + ".bin")) {
        std::vector<char> bytes(kFileSize);
        std::mt19937 random(7);
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        std::ofstream out(path_, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ok_ = static_cast<bool>(out);
    }
    ~InputFile() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    bool Ok() const { return ok_; }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
    bool ok_ = false;
};

// Starts `args` (the program looked up in PATH when it has no slash) with its output to `out`, a
// descriptor, and waits; true when it ended with status 0.
bool Spawn(const std::vector<std::string>& args, int out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds for one run with the output thrown away; negative on failure.
double Time(const std::vector<std::string>& args, int devNull) {
    const auto start = std::chrono::steady_clock::now();
    if (!Spawn(args, devNull)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the command prints, through a file; empty on failure.
std::string Output(const std::vector<std::string>& args, const fs::path& file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return {};
    const bool ran = Spawn(args, fd);
    close(fd);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    fs::remove(file, ec);
    return ran ? text : std::string();
}

// The 64 hex digits of a SHA-256 digest in a command's output, or empty.
std::string Digest(const std::string& text) {
    for (std::size_t i = 0; i + 64 <= text.size(); ++i) {
        std::size_t n = 0;
        while (n < 64 && std::isxdigit(static_cast<unsigned char>(text[i + n])) != 0) ++n;
        if (n == 64 && (i + 64 == text.size() || std::isxdigit(static_cast<unsigned char>(text[i + 64])) == 0))
            return text.substr(i, 64);
        i += n;
    }
    return {};
}

void WatermarkCode(benchmark::State& state) {
#ifndef TARN_TOOL_PATH
    state.SkipWithError("this build has no tool (TARN_BUILD_TOOLS is off)");
    return;
#else
    const InputFile input;
    if (!input.Ok()) return state.SkipWithError("cannot write the input file");
    const std::vector<std::string> ours = {TARN_TOOL_PATH, "watermark", "code", input.Path().string()};
    const std::vector<std::string> anchor = {"openssl", "dgst", "-sha256", input.Path().string()};
    // Both must do the same work: the same digest of the file.
    const fs::path capture = input.Path().string() + ".out";
    const std::string a = Digest(Output(ours, capture)), b = Digest(Output(anchor, capture));
    if (a.empty() || b.empty()) return state.SkipWithError("the tool or openssl did not print a digest");
    if (a != b) return state.SkipWithError("the tool's code differs from openssl's digest");

    const int devNull = open("/dev/null", O_WRONLY);
    double with = 0, without = 0;
    for (auto _ : state) {
        const double x = Time(ours, devNull);
        const double y = Time(anchor, devNull);
        if (x < 0 || y < 0) {
            state.SkipWithError("a command failed");
            break;
        }
        with += x;
        without += y;
        state.SetIterationTime(x);
    }
    close(devNull);
    const double n = static_cast<double>(state.iterations());
    state.counters["tarn_ms"] = 1e3 * with / n;
    state.counters["openssl_ms"] = 1e3 * without / n;
    state.counters["ratio"] = with / without;
#endif
}
BENCHMARK(WatermarkCode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
