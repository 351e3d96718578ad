/*
 * Exercises the SHA-256 digest object through its public interface. The fixture creates one object
 * per test, and its helper feeds a message piece by piece, carrying one 64-bit state from call to
 * call and returning the last code as hex text. On this rest comparisons with known codes, of
 * split with whole messages, and of threads that share the object; failing calls are made
 * directly.
 */
#include <tarn/Crypto.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string Hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    // Appends two characters per byte, high half first, so 0xE3 becomes "e3".
    for (size_t i = 0; i < n; ++i) s += {d[p[i] >> 4], d[p[i] & 15]};
    return s;
}

class CryptoTest : public ::testing::Test {
protected:
    void SetUp() override { crypto_ = Tarn::CreateCrypto(Tarn::Crypto::Type{Tarn::Crypto::Sha256}); }
    void TearDown() override { Tarn::DestroyCrypto(crypto_); }

    // The code after feeding the given pieces one call each.
    std::string Digest(const std::vector<std::string>& pieces) {
        // 0 starts a new computation. Every piece but the last must be a multiple of 64 bytes
        // long.
        unsigned long long state = 0;
        std::string result;
        for (const std::string& piece : pieces) {
            unsigned char* code = nullptr;
            size_t size = 0;
            EXPECT_TRUE(crypto_->Digest(piece.data(), piece.size(), &state, code, size));
            EXPECT_EQ(size, 32u);
            // Each code covers all pieces so far, so the one left after the loop is that of the
            // whole message.
            result = Hex(code, size);
            // Every call delivers a new array that belongs to the caller.
            delete[] code;
        }
        crypto_->ReleaseState(state);
        EXPECT_EQ(state, 0u);
        return result;
    }

    Tarn::Crypto* crypto_ = nullptr;
};

TEST_F(CryptoTest, Sha256Properties) {
    ASSERT_NE(crypto_, nullptr);
    EXPECT_EQ(crypto_->GetType(), 1u);
    EXPECT_EQ(crypto_->GetBlockSize(), 64u);
    EXPECT_EQ(crypto_->GetCodeSize(), 32u);
    EXPECT_EQ(Tarn::CreateCrypto(Tarn::Crypto::Type{7}), nullptr);
}

TEST_F(CryptoTest, FipsVectors) {
    EXPECT_EQ(Digest({""}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Digest({"abc"}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes fit in one block, but the padding byte and the 8-byte length make 65, so a
    // second block is needed.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(Digest({two}), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million bytes are exactly 15625 blocks, so the padding takes a block of its own.
    EXPECT_EQ(Digest({std::string(1000000, 'a')}),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST_F(CryptoTest, RunningStateContinuesAcrossCalls) {
    // Whole blocks first, then the rest, as the watermarker feeds it; a code is delivered each time.
    const std::string a(128, 'a');
    EXPECT_EQ(Digest({std::string(64, 'a'), std::string(64, 'a')}), Digest({a}));
    const std::string million(1000000, 'a');
    std::vector<std::string> pieces;
    // 10240 bytes are 160 blocks. The loop makes 97 pieces, 993280 bytes, and the remaining 6720
    // bytes follow as the last piece.
    for (size_t i = 0; i + 10240 <= million.size(); i += 10240) pieces.push_back(million.substr(i, 10240));
    pieces.push_back(million.substr(pieces.size() * 10240));
    EXPECT_EQ(Digest(pieces), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // An empty piece counts as zero whole blocks, so the computation may go on after it.
    EXPECT_EQ(Digest({"", "abc"}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(CryptoTest, BadArgumentsAndUnknownStateFail) {
    unsigned char* code = nullptr;
    size_t size = 0;
    // A non-zero state that this object never handed out must be refused.
    unsigned long long bogus = 12345;
    EXPECT_FALSE(crypto_->Digest("x", 1, &bogus, code, size));
    EXPECT_FALSE(crypto_->Digest("x", 1, nullptr, code, size));
    unsigned long long state = 0;
    EXPECT_FALSE(crypto_->Digest(nullptr, 5, &state, code, size));
    EXPECT_EQ(code, nullptr);
    // A null pointer with no bytes is the empty message.
    state = 0;
    ASSERT_TRUE(crypto_->Digest(nullptr, 0, &state, code, size));
    EXPECT_EQ(Hex(code, size), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    delete[] code;
    // States still held are freed with the object (the leak checker of the sanitizer build sees it).
}

TEST_F(CryptoTest, ConcurrentComputationsKeepTheirOwnState) {
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // The first piece is t + 1 whole blocks, so "abc" may follow it. Each thread writes
            // only its own element of results, which therefore needs no lock.
            for (int i = 0; i < 50; ++i) results[t] = Digest({std::string(64 * (t + 1), 'a'), "abc"});
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], Digest({std::string(64 * (t + 1), 'a') + "abc"}));
}

}  // namespace
