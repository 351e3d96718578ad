#include <tarn/Crypto.h>

#include <openssl/evp.h>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace Tarn {

Crypto::~Crypto() = default;

namespace {

struct CtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_MD_CTX, CtxDeleter>;

// A digest on OpenSSL's EVP interface. Each running state is a handle to a context pair held in
// this object: the running context and a scratch context that finishes a copy of it, so a code can
// be delivered after every call while the computation goes on.
class EvpCrypto final : public Crypto {
public:
    EvpCrypto(unsigned int type, const EVP_MD* md) : type_(type), md_(md) {}

    unsigned int GetType() const override { return type_; }
    size_t GetBlockSize() const override { return static_cast<size_t>(EVP_MD_get_block_size(md_)); }
    size_t GetCodeSize() const override { return static_cast<size_t>(EVP_MD_get_size(md_)); }

    void ReleaseState(unsigned long long& state) override {
        std::lock_guard lock(mutex_);
        states_.erase(state);
        state = 0;
    }

    int Digest(const void* data, size_t size, unsigned long long* state, unsigned char*& code,
               size_t& codeSize) override {
        if (state == nullptr || (data == nullptr && size != 0)) return 0;
        Entry* entry = Find(*state);
        if (entry == nullptr) return 0;
        if (size != 0 && EVP_DigestUpdate(entry->running.get(), data, size) != 1) return 0;
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_MD_CTX_copy_ex(entry->scratch.get(), entry->running.get()) != 1 ||
            EVP_DigestFinal_ex(entry->scratch.get(), out, &length) != 1)
            return 0;
        code = new unsigned char[length];
        std::copy(out, out + length, code);
        codeSize = length;
        return 1;
    }

private:
    struct Entry {
        CtxPtr running{EVP_MD_CTX_new()};
        CtxPtr scratch{EVP_MD_CTX_new()};
    };

    // The entry of a running state; a state of 0 starts a new computation and receives its handle.
    Entry* Find(unsigned long long& state) {
        std::lock_guard lock(mutex_);
        if (state != 0) {
            auto it = states_.find(state);
            return it == states_.end() ? nullptr : it->second.get();
        }
        auto entry = std::make_unique<Entry>();
        if (!entry->running || !entry->scratch || EVP_DigestInit_ex(entry->running.get(), md_, nullptr) != 1)
            return nullptr;
        do {
            ++lastHandle_;
        } while (lastHandle_ == 0 || states_.count(lastHandle_) != 0);
        state = lastHandle_;
        Entry* raw = entry.get();
        states_.emplace(state, std::move(entry));
        return raw;
    }

    const unsigned int type_;
    const EVP_MD* const md_;
    std::mutex mutex_;
    std::unordered_map<unsigned long long, std::unique_ptr<Entry>> states_;
    unsigned long long lastHandle_ = 0;
};

}  // namespace

Crypto* CreateCrypto(const Crypto::Type& type) {
    if (type.Value == Crypto::Sha256) return new (std::nothrow) EvpCrypto(type.Value, EVP_sha256());
    return nullptr;
}

void DestroyCrypto(Crypto*& crypto) {
    delete crypto;
    crypto = nullptr;
}

}  // namespace Tarn
