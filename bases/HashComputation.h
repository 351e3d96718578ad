// The hash computations behind Crypto (internal): OpenSSL's libcrypto on POSIX (posix/), the
// system's CNG on Windows (windows/).
#pragma once

#include <cstddef>
#include <memory>

namespace Tarn::Detail {

constexpr size_t kSha256BlockSize = 64;
constexpr size_t kSha256CodeSize = 32;

// One running computation.
class HashComputation {
public:
    virtual ~HashComputation() = default;
    virtual bool Update(const void* data, size_t size) = 0;
    // Writes the code of all bytes given so far; the computation goes on.
    virtual bool Peek(unsigned char* code) = 0;
};

// A new SHA-256 computation (FIPS 180-4), or null when none can be made.
std::unique_ptr<HashComputation> NewSha256();

}  // namespace Tarn::Detail
