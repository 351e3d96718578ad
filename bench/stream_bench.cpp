// Stream guards: file digests through the watermarker beside OpenSSL, and the GOP checker's frame
// rate with many streams on hold.
//
//   tarn_stream_bench --benchmark_filter=Digest   (256 MiB file; run from a build directory)
//   tarn_stream_bench --benchmark_filter=Gop
#include <tarn/Crypto.h>
#include <tarn/File.h>
#include <tarn/GopChecker.h>
#include <tarn/Stream.h>
#include <tarn/Watermarker.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = size_t(256) << 20;

// One file of random bytes shared by the digest benchmarks, removed at exit; its bytes are also
// kept in memory for the in-memory anchor.
class BigFile {
public:
    static BigFile& Get() {
        static BigFile file;
        return file;
    }
    const fs::path& Path() const { return path_; }
    const std::vector<unsigned char>& Bytes() const { return bytes_; }
    bool Ok() const { return ok_; }

private:
    BigFile() : bytes_(kFileSize) {
        std::mt19937_64 rng(2026);
        for (size_t i = 0; i < bytes_.size(); i += 8) {
            const unsigned long long v = rng();
            std::memcpy(&bytes_[i], &v, 8);
        }
        path_ = fs::temp_directory_path() / ("tarn-stream-bench-" + std::to_string(std::random_device()()));
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
        ok_ = static_cast<bool>(out);
    }
    ~BigFile() {
        std::error_code ec;
        fs::remove(path_, ec);
    }

    std::vector<unsigned char> bytes_;
    fs::path path_;
    bool ok_ = false;
};

// `openssl dgst -sha256` of the file; false when it fails.
bool OpensslDgst(const fs::path& path) {
    const std::string command = "openssl dgst -sha256 -r '" + path.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    return pclose(pipe) == 0 && read && std::strlen(line) >= 64;
}

// The watermarker's file form: the file read in chunks of at most 10240 bytes.
void BM_DigestFileWatermarker(benchmark::State& state) {
    BigFile& file = BigFile::Get();
    if (!file.Ok()) return state.SkipWithError("cannot write the test file");
    Tarn::Watermarker wm;
    unsigned char* expected = nullptr;
    if (!wm.GetCode(file.Bytes().data(), file.Bytes().size(), expected)) return state.SkipWithError("no code");
    const std::unique_ptr<unsigned char[]> release(expected);
    for (auto _ : state) {
        unsigned char* code = nullptr;
        const int ok = wm.GetCode(file.Path().wstring(), code);
        const bool same = ok && std::memcmp(code, expected, wm.GetCodeSize()) == 0;
        delete[] code;
        if (!same) return state.SkipWithError("the file's code differs from the code of its bytes");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

// Anchor: the openssl command on the same file (process start-up included; it reads 8 KiB at a time).
void BM_DigestFileOpensslDgst(benchmark::State& state) {
    BigFile& file = BigFile::Get();
    if (!file.Ok()) return state.SkipWithError("cannot write the test file");
    for (auto _ : state)
        if (!OpensslDgst(file.Path())) return state.SkipWithError("openssl dgst failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

// Anchor: OpenSSL's SHA-256 (EVP, through the base library's digest object) over the same bytes in
// memory, in one call: the ceiling for any file digest.
void BM_DigestMemoryOpenssl(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = BigFile::Get().Bytes();
    Tarn::Crypto::Type type;
    type.Value = Tarn::Crypto::Sha256;
    Tarn::Crypto* crypto = Tarn::CreateCrypto(type);
    if (crypto == nullptr) return state.SkipWithError("no digest");
    for (auto _ : state) {
        unsigned long long running = 0;
        unsigned char* code = nullptr;
        size_t length = 0;
        const int ok = crypto->Digest(bytes.data(), bytes.size(), &running, code, length);
        benchmark::DoNotOptimize(code);
        delete[] code;
        crypto->ReleaseState(running);
        if (!ok) break;
    }
    Tarn::DestroyCrypto(crypto);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

// The watermarker's buffer form over the same bytes in memory.
void BM_DigestMemoryWatermarker(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = BigFile::Get().Bytes();
    Tarn::Watermarker wm;
    for (auto _ : state) {
        unsigned char* code = nullptr;
        const int ok = wm.GetCode(bytes.data(), bytes.size(), code);
        benchmark::DoNotOptimize(code);
        delete[] code;
        if (!ok) return state.SkipWithError("GetCode failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

// What reading the file in 10240-byte chunks costs on its own, without digesting.
void BM_ReadFileChunks10240(benchmark::State& state) {
    BigFile& file = BigFile::Get();
    if (!file.Ok()) return state.SkipWithError("cannot write the test file");
    std::vector<unsigned char> chunk(10240);
    for (auto _ : state) {
        Tarn::FileIo io;
        if (!io.Open(file.Path().wstring(), Tarn::FileIo::AccessRead, 3, Tarn::FileIo::OpenExisting))
            return state.SkipWithError("cannot open the test file");
        size_t total = 0;
        while (const unsigned int n = io.Read(chunk.data(), static_cast<unsigned int>(chunk.size()))) total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

BENCHMARK(BM_DigestMemoryOpenssl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DigestMemoryWatermarker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DigestFileOpensslDgst)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DigestFileWatermarker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReadFileChunks10240)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Frames of kStreams streams with keys that share long prefixes, as identifiers of one recorder do.
constexpr int kStreams = 1000;

std::vector<std::unique_ptr<unsigned char[]>> MakeFrames(unsigned char kind, unsigned char gop, unsigned short type,
                                                         unsigned char idSalt) {
    std::vector<std::unique_ptr<unsigned char[]>> frames;
    std::mt19937 rng(7);
    for (int i = 0; i < kStreams; ++i) {
        std::unique_ptr<unsigned char[]> f(new unsigned char[Tarn::Stream::HeaderSize]());
        f[0] = Tarn::Stream::RecordTag;
        f[1] = kind;
        f[4] = gop;
        f[52] = static_cast<unsigned char>(type);
        f[53] = static_cast<unsigned char>(type >> 8);
        for (int b = 0; b < 12; ++b) f[57 + b] = static_cast<unsigned char>(0xA0 + b);  // shared prefix
        f[69] = static_cast<unsigned char>(i >> 4);
        f[70] = idSalt;
        f[71] = static_cast<unsigned char>(rng());
        f[72] = static_cast<unsigned char>(rng());
        f[73] = static_cast<unsigned char>(i & 15);  // StreamIndex
        frames.push_back(std::move(f));
    }
    return frames;
}

const Tarn::Stream* AsStream(const std::unique_ptr<unsigned char[]>& f) {
    return reinterpret_cast<const Tarn::Stream*>(f.get());
}

// Frames looked up while 1,000 streams are held: with held:1 frames of the held streams that are
// held back (kind 1, GopFlag 0; the lookup finds the key), with held:0 frames of running streams
// (the lookup misses).
void BM_GopCanPush(benchmark::State& state) {
    const bool held = state.range(0) != 0;
    const auto starters = MakeFrames(1, 1, 1, 0);
    const auto frames = MakeFrames(1, 0, 2, held ? 0 : 1);
    Tarn::GopChecker checker;
    for (const auto& f : starters) checker.BlockStreamIfNeeded(AsStream(f));
    size_t i = 0;
    int64_t pushed = 0;
    for (auto _ : state) {
        pushed += checker.CanPushTheStream(AsStream(frames[i]));
        if (++i == frames.size()) i = 0;
    }
    if (pushed != (held ? 0 : static_cast<int64_t>(state.iterations()))) state.SkipWithError("wrong decision");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// A stream among 1,000 held ones put on hold and resumed: an insertion and a removal per two frames.
void BM_GopHoldAndResume(benchmark::State& state) {
    const auto starters = MakeFrames(1, 1, 1, 0);
    const auto others = MakeFrames(1, 1, 1, 1);
    const auto enders = MakeFrames(1, 1, 2, 1);
    Tarn::GopChecker checker;
    for (const auto& f : starters) checker.BlockStreamIfNeeded(AsStream(f));
    size_t i = 0;
    int64_t pushed = 0;
    for (auto _ : state) {
        checker.BlockStreamIfNeeded(AsStream(others[i]));
        pushed += checker.CanPushTheStream(AsStream(enders[i]));
        if (++i == others.size()) i = 0;
    }
    if (pushed != static_cast<int64_t>(state.iterations())) state.SkipWithError("a hold did not end");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}

BENCHMARK(BM_GopCanPush)->ArgName("held")->Arg(1)->Arg(0);
BENCHMARK(BM_GopHoldAndResume);

}  // namespace

BENCHMARK_MAIN();
