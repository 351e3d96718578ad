// Message digests.
#pragma once

#include <tarn/BasesConfig.h>

#include <cstddef>

namespace Tarn {

// A digest object. A computation keeps its running state in a caller's 64-bit variable: the caller
// sets it to 0 before the first Digest call and otherwise leaves it alone. The state is a handle to
// storage that the digest object owns; ReleaseState frees it (and sets it to 0), and DestroyCrypto
// frees every state still held, so no computation leaks. One object may serve several threads at
// once, each computation with its own state.
class TARN_BASES_API Crypto {
public:
    struct Type {
        unsigned int Value = 0;
    };
    static constexpr unsigned int Sha256 = 1;

    virtual ~Crypto();
    virtual unsigned int GetType() const = 0;
    // The block length in bytes (64 for SHA-256), 0 when the digest has none.
    virtual size_t GetBlockSize() const = 0;
    // The length of a code in bytes (32 for SHA-256).
    virtual size_t GetCodeSize() const = 0;
    virtual void ReleaseState(unsigned long long& state) = 0;
    // Processes size bytes at data (null only with size 0), continuing from state, and delivers in
    // code a new array (array form of new, released by the caller) holding the code of all bytes
    // given since the state was 0, and its length in codeSize. Every call of a computation but the
    // last must be given a whole number of blocks. Non-zero on success; on failure code is left
    // as it was.
    virtual int Digest(const void* data, size_t size, unsigned long long* state, unsigned char*& code,
                       size_t& codeSize) = 0;
};

// Null for an unknown type. Type 1 is SHA-256 (FIPS 180-4).
TARN_BASES_API Crypto* CreateCrypto(const Crypto::Type& type);
// Releases the object and sets the pointer to null.
TARN_BASES_API void DestroyCrypto(Crypto*& crypto);

}  // namespace Tarn
