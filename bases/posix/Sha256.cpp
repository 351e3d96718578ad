// SHA-256 on OpenSSL's EVP interface.
#include "HashComputation.h"

#include <openssl/evp.h>

namespace Tarn::Detail {

namespace {

struct CtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_MD_CTX, CtxDeleter>;

// The running context and a scratch context that finishes a copy of it, so that a code can be
// delivered after every update while the computation goes on.
class EvpSha256 final : public HashComputation {
public:
    bool Init() { return running_ && scratch_ && EVP_DigestInit_ex(running_.get(), EVP_sha256(), nullptr) == 1; }

    bool Update(const void* data, size_t size) override {
        return size == 0 || EVP_DigestUpdate(running_.get(), data, size) == 1;
    }

    bool Peek(unsigned char* code) override {
        unsigned int length = 0;
        return EVP_MD_CTX_copy_ex(scratch_.get(), running_.get()) == 1 &&
               EVP_DigestFinal_ex(scratch_.get(), code, &length) == 1 && length == kSha256CodeSize;
    }

private:
    CtxPtr running_{EVP_MD_CTX_new()};
    CtxPtr scratch_{EVP_MD_CTX_new()};
};

}  // namespace

std::unique_ptr<HashComputation> NewSha256() {
    auto computation = std::make_unique<EvpSha256>();
    if (!computation->Init()) return nullptr;
    return computation;
}

}  // namespace Tarn::Detail
