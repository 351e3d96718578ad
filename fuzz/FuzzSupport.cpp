#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace TarnFuzz {

void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

std::string ScratchPath(const std::string& name) {
    namespace fs = std::filesystem;
    // scripts/fuzz names a directory of its own, removed after the run: libFuzzer ends a run without
    // running static destructors, so the targets cannot always clean up themselves.
    const char* given = std::getenv("TARN_FUZZ_SCRATCH");
    const fs::path dir = given != nullptr && *given != '\0' ? fs::path(given)
                         : fs::is_directory("/dev/shm")       ? fs::path("/dev/shm")
                                                              : fs::temp_directory_path();
    return (dir / ("tarn-fuzz-" + std::to_string(getpid()) + "-" + name)).string();
}

}  // namespace TarnFuzz

// libFuzzer calls this once before fuzzing. With TARN_FUZZ_SEEDS=DIR the program only writes its
// generated seeds there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TARN_FUZZ_SEEDS");
    if (dir == nullptr || *dir == '\0') return 0;
    std::vector<TarnFuzz::Seed> seeds;
    TarnFuzz::MakeSeeds(seeds);
    std::filesystem::create_directories(dir);
    for (const TarnFuzz::Seed& seed : seeds) {
        std::ofstream out(std::filesystem::path(dir) / seed.name, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write seed %s in %s\n", seed.name.c_str(), dir);
            std::exit(1);
        }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), dir);
    std::exit(0);
}
