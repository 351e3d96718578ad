// Process start-up: a program that links the library against the same program linked only to the
// library's run-time dependencies (OpenSSL's libcrypto, pugixml, libyuv and the image libraries).
// Each iteration starts both, one after the other, so the ratio holds while the machine's speed
// drifts; the counters give each program's time per start and their ratio.
//
//   tarn_startup_bench --benchmark_repetitions=5   (run from the build directory's bench/ folder)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace {

std::string Beside(const char* self, const char* name) {
    std::string path(self);
    const std::string::size_type slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

std::string gWith, gWithout;

// Seconds to start the program, let it print to /dev/null and end; negative on failure.
double Run(const std::string& program) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void StartUp(benchmark::State& state) {
    double with = 0, without = 0;
    for (auto _ : state) {
        const double a = Run(gWith);
        const double b = Run(gWithout);
        if (a < 0 || b < 0) {
            state.SkipWithError("a probe program did not run");
            return;
        }
        with += a;
        without += b;
        state.SetIterationTime(a);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["library_ms"] = 1e3 * with / n;
    state.counters["dependencies_ms"] = 1e3 * without / n;
    state.counters["ratio"] = with / without;
}
BENCHMARK(StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    gWith = Beside(argv[0], "tarn_startup_with_library");
    gWithout = Beside(argv[0], "tarn_startup_without_library");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
