/*
 * Computes SHA-256 digests in pieces, with each running computation kept in a table and known to
 * the caller by a number. Digest takes a state of 0 as a request for a new computation and writes
 * its handle back; later calls with that handle add data and get the code of all bytes so far.
 * ReleaseState ends a computation. The mutex covers the table and the handle counter, not the
 * hashing, so one state must be used by one caller at a time.
 */
#include <tarn/Crypto.h>

#include "HashComputation.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <unordered_map>

namespace Tarn {

Crypto::~Crypto() = default;

namespace {

// A digest whose running states are handles to computations held in this object.
class HashCrypto final : public Crypto {
public:
    using Factory = std::unique_ptr<Detail::HashComputation> (*)();

    HashCrypto(unsigned int type, size_t blockSize, size_t codeSize, Factory factory)
        : type_(type), blockSize_(blockSize), codeSize_(codeSize), factory_(factory) {}

    unsigned int GetType() const override { return type_; }
    size_t GetBlockSize() const override { return blockSize_; }
    size_t GetCodeSize() const override { return codeSize_; }

    void ReleaseState(unsigned long long& state) override {
        std::lock_guard lock(mutex_);
        // An unknown handle, or 0, erases nothing, so releasing a state twice does no harm.
        states_.erase(state);
        state = 0;
    }

    int Digest(const void* data, size_t size, unsigned long long* state, unsigned char*& code,
               size_t& codeSize) override {
        // Null data is accepted only with size 0, which adds nothing and asks for the code so far.
        if (state == nullptr || (data == nullptr && size != 0)) return 0;
        Detail::HashComputation* computation = Find(*state);
        // A state started by Find keeps its handle even when this or a later step fails, so it
        // still has to be released.
        if (computation == nullptr || !computation->Update(data, size)) return 0;
        auto out = std::make_unique<unsigned char[]>(codeSize_);
        if (!computation->Peek(out.get())) return 0;
        // The caller now owns the array, which came from new[]. On the failure paths above, code
        // and codeSize stay untouched.
        code = out.release();
        codeSize = codeSize_;
        return 1;
    }

private:
    // The computation of a running state; a state of 0 starts a new one and receives its handle.
    Detail::HashComputation* Find(unsigned long long& state) {
        std::lock_guard lock(mutex_);
        if (state != 0) {
            auto it = states_.find(state);
            return it == states_.end() ? nullptr : it->second.get();
        }
        std::unique_ptr<Detail::HashComputation> computation = factory_();
        if (!computation) return nullptr;
        // Skips 0, which means "no computation yet", and any handle still in use once the counter
        // has wrapped.
        do {
            ++lastHandle_;
        } while (lastHandle_ == 0 || states_.count(lastHandle_) != 0);
        state = lastHandle_;
        // Taken before the move empties the pointer; it stays valid when the table grows, since
        // the table holds only the owning pointer.
        Detail::HashComputation* raw = computation.get();
        states_.emplace(state, std::move(computation));
        return raw;
    }

    const unsigned int type_;
    const size_t blockSize_;
    const size_t codeSize_;
    const Factory factory_;
    std::mutex mutex_;
    std::unordered_map<unsigned long long, std::unique_ptr<Detail::HashComputation>> states_;
    unsigned long long lastHandle_ = 0;
};

}  // namespace

Crypto* CreateCrypto(const Crypto::Type& type) {
    // Any other type gives null, as does a failed allocation of the object.
    if (type.Value == Crypto::Sha256)
        return new (std::nothrow)
            HashCrypto(type.Value, Detail::kSha256BlockSize, Detail::kSha256CodeSize, &Detail::NewSha256);
    return nullptr;
}

void DestroyCrypto(Crypto*& crypto) {
    delete crypto;
    crypto = nullptr;
}

}  // namespace Tarn
