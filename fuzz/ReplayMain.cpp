// Without libFuzzer: runs the generated seeds and every file of the given files and directories
// through the target once.
#include "FuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A broken property does not come back as a return value: TARN_FUZZ_CHECK aborts inside the
// target, so the first failing input ends the whole replay.
void Run(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<TarnFuzz::Seed> seeds;
    TarnFuzz::MakeSeeds(seeds);
    for (const TarnFuzz::Seed& seed : seeds) Run(seed.bytes);
    size_t files = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<fs::path> paths;
        if (fs::is_directory(argv[i])) {
            // Only the directory's own regular files are taken; subdirectories are not entered.
            for (const fs::directory_entry& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file()) paths.push_back(entry.path());
            // directory_iterator gives no fixed order, and all inputs share one process and its
            // statics, so sorting keeps replays repeatable.
            std::sort(paths.begin(), paths.end());
        } else if (fs::exists(argv[i])) {
            paths.emplace_back(argv[i]);
        } else {
            // The seeds and earlier arguments have already run here; later ones do not, and no
            // totals are printed.
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
        for (const fs::path& path : paths) {
            std::ifstream in(path, std::ios::binary);
            Run(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            ++files;
        }
    }
    std::printf("%zu generated seeds and %zu files ran\n", seeds.size(), files);
    return 0;
}
