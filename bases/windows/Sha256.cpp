// SHA-256 on the system's Cryptography API: Next Generation (bcrypt.dll).
#include "HashComputation.h"

#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <climits>

namespace Tarn::Detail {

namespace {

// The algorithm provider, opened once and kept until the library is unloaded.
class Sha256Provider {
public:
    Sha256Provider() {
        // A failure is kept as a null handle, which NewSha256 tests before it creates a hash.
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            handle_ = nullptr;
    }
    ~Sha256Provider() {
        if (handle_ != nullptr) BCryptCloseAlgorithmProvider(handle_, 0);
    }
    Sha256Provider(const Sha256Provider&) = delete;
    Sha256Provider& operator=(const Sha256Provider&) = delete;

    BCRYPT_ALG_HANDLE Get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// The static is initialised on the first call, once even with several threads. If opening fails
// then, later calls return the same null handle.
BCRYPT_ALG_HANDLE Provider() {
    static const Sha256Provider provider;
    return provider.Get();
}

// A code is delivered from a duplicate of the running hash, so the computation goes on.
class CngSha256 final : public HashComputation {
public:
    // Takes over the handle and destroys it in the destructor; copying is deleted because two
    // owners would destroy it twice.
    explicit CngSha256(BCRYPT_HASH_HANDLE hash) : hash_(hash) {}
    ~CngSha256() override { BCryptDestroyHash(hash_); }
    CngSha256(const CngSha256&) = delete;
    CngSha256& operator=(const CngSha256&) = delete;

    bool Update(const void* data, size_t size) override {
        auto* p = static_cast<unsigned char*>(const_cast<void*>(data));
        while (size != 0) {
            // BCryptHashData takes a 32-bit length, so larger input is split: 5,000,000,000 bytes
            // become chunks of 4,294,967,295 and 705,032,705. If a later chunk fails, the earlier
            // ones are already in the hash.
            const ULONG chunk = static_cast<ULONG>(std::min<size_t>(size, ULONG_MAX));
            if (!BCRYPT_SUCCESS(BCryptHashData(hash_, p, chunk, 0))) return false;
            p += chunk;
            size -= chunk;
        }
        return true;
    }

    bool Peek(unsigned char* code) override {
        BCRYPT_HASH_HANDLE copy = nullptr;
        if (!BCRYPT_SUCCESS(BCryptDuplicateHash(hash_, &copy, nullptr, 0, 0))) return false;
        // Finishing ends a hash handle's use for more data, so only the duplicate is finished. The
        // caller's buffer must hold kSha256CodeSize bytes.
        const bool ok = BCRYPT_SUCCESS(BCryptFinishHash(copy, code, static_cast<ULONG>(kSha256CodeSize), 0));
        BCryptDestroyHash(copy);
        return ok;
    }

private:
    BCRYPT_HASH_HANDLE hash_;
};

}  // namespace

// Returns null when the provider or the hash cannot be had; running out of memory for the object
// is thrown instead.
std::unique_ptr<HashComputation> NewSha256() {
    BCRYPT_ALG_HANDLE provider = Provider();
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (provider == nullptr || !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0)))
        return nullptr;
    try {
        return std::make_unique<CngSha256>(hash);
    } catch (...) {
        // No CngSha256 owns the handle yet if the allocation throws, so it is released here.
        BCryptDestroyHash(hash);
        throw;
    }
}

}  // namespace Tarn::Detail
