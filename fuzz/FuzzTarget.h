// Shared by the fuzz targets. Each target file defines LLVMFuzzerTestOneInput and MakeSeeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace TarnFuzz {

struct Seed {
    std::string name;
    std::string bytes;
};

// The target's generated seeds, beside the inputs kept in fuzz/corpus/NAME. Written to the directory
// named by TARN_FUZZ_SEEDS when the fuzz program starts with that variable set (it then exits).
void MakeSeeds(std::vector<Seed>& seeds);

// A path for this process's scratch file or directory of that name: in TARN_FUZZ_SCRATCH when set,
// else in memory (/dev/shm) where there is such a place, since targets write files for every input.
std::string ScratchPath(const std::string& name);

// A broken property: prints it and aborts, so that libFuzzer keeps the input as a finding.
[[noreturn]] void Fail(const char* what, const char* file, int line);

#define TARN_FUZZ_CHECK(condition) \
    ((condition) ? void(0) : ::TarnFuzz::Fail(#condition, __FILE__, __LINE__))

// Takes typed values from the front of the input; past the end every value is zero.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Left() const { return size_; }

    template <typename T>
    T Take() {
        T value{};
        const size_t n = size_ < sizeof(T) ? size_ : sizeof(T);
        if (n != 0) std::memcpy(&value, data_, n);
        data_ += n;
        size_ -= n;
        return value;
    }

    // A value in [0, bound), 0 for a bound of 0.
    unsigned Below(unsigned bound) { return bound == 0 ? 0 : Take<uint16_t>() % bound; }

    std::string TakeString(size_t max) {
        const size_t n = size_ < max ? size_ : max;
        std::string s(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        size_ -= n;
        return s;
    }

    std::string Rest() { return TakeString(size_); }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace TarnFuzz
