// The chunking of file digests, with a stand-in file and digest.
#include "stream/FileDigest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Tarn {
namespace {

// Lengths round up to whole blocks, capped at the largest multiple of the block length within
// 10240: 65 bytes in blocks of 64 give 128. A block length of 0 means no rounding.
TEST(FileDigestTest, ChunkLength) {
    using FileDigest::ChunkLength;
    EXPECT_EQ(ChunkLength(64, 0), 0u);
    EXPECT_EQ(ChunkLength(64, 1), 64u);  // a short file still gets a chunk
    EXPECT_EQ(ChunkLength(64, 64), 64u);
    EXPECT_EQ(ChunkLength(64, 65), 128u);
    EXPECT_EQ(ChunkLength(64, 10239), 10240u);
    EXPECT_EQ(ChunkLength(64, 10240), 10240u);
    EXPECT_EQ(ChunkLength(64, 1ull << 40), 10240u);
    EXPECT_EQ(ChunkLength(0, 7), 7u);
    EXPECT_EQ(ChunkLength(0, 1ull << 40), 10240u);
    EXPECT_EQ(ChunkLength(100, 1ull << 20), 10200u);  // a block length that does not divide 10240
}

// A file of `content` that answers reads with at most `maxRead` bytes.
struct FakeFile {
    std::vector<unsigned char> content;
    size_t maxRead;
    size_t pos = 0;
    // Returns the bytes delivered, 0 once the content is used up; pos stops at the end, so the
    // subtraction cannot wrap.
    unsigned int operator()(unsigned char* p, unsigned int count) {
        const size_t n = std::min({static_cast<size_t>(count), maxRead, content.size() - pos});
        if (n != 0) std::memcpy(p, content.data() + pos, n);
        pos += n;
        return static_cast<unsigned int>(n);
    }
};

struct Fed {
    int result;
    std::vector<size_t> calls;
    std::vector<unsigned char> bytes;
};

// fileSize is what the file holds and n what the caller expects, so the two can differ. failAt is
// the zero-based digest call that fails; -1 fails none.
Fed Feed(size_t fileSize, size_t maxRead, unsigned long long n, bool toEnd, size_t block = 64, int failAt = -1) {
    FakeFile file{std::vector<unsigned char>(fileSize), maxRead};
    // The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, byte 256 is 1, so a
    // misplaced chunk shows.
    for (size_t i = 0; i < fileSize; ++i) file.content[i] = static_cast<unsigned char>(i * 7 + i / 251);
    Fed fed{};
    const size_t chunk = FileDigest::ChunkLength(block, n);
    std::vector<unsigned char> buffer(chunk);
    fed.result = FileDigest::Feed(file,
                                  [&](const unsigned char* p, size_t size) {
                                      if (static_cast<int>(fed.calls.size()) == failAt) return 0;
                                      fed.calls.push_back(size);
                                      fed.bytes.insert(fed.bytes.end(), p, p + size);
                                      return 1;
                                  },
                                  buffer.data(), chunk, n, toEnd);
    if (fed.result) {
        EXPECT_TRUE(std::equal(fed.bytes.begin(), fed.bytes.end(), file.content.begin()));
        // The last call may be a part block and is left out.
        for (size_t i = 0; i + 1 < fed.calls.size(); ++i) {
            EXPECT_LE(fed.calls[i], 10240u);
            EXPECT_EQ(fed.calls[i] % block, 0u) << "call " << i;
        }
    }
    return fed;
}

TEST(FileDigestTest, ChunksAreWholeBlocksHoweverReadsFall) {
    // Reads of 7 bytes end inside blocks, so several must be gathered before a chunk is digested.
    for (size_t size : {1, 63, 64, 65, 10239, 10240, 10241, 20485, 100000})
        for (size_t maxRead : {size_t(1) << 30, size_t(7), size_t(4096), size_t(10000)}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " maxRead " << maxRead);
            const Fed whole = Feed(size, maxRead, size, true);
            EXPECT_EQ(whole.result, 1);
            EXPECT_EQ(whole.bytes.size(), size);
            // Division rounded up: 10241 bytes take (10241 + 10239) / 10240 = 2 calls.
            EXPECT_EQ(whole.calls.size(), (size + 10239) / 10240);
            // Without a trailing code of 32 bytes.
            if (size > 32) {
                // For size 10241, n is 10209 but the chunk is 10240, so the read must stop at n or
                // it would take in the code.
                const Fed part = Feed(size, maxRead, size - 32, false);
                EXPECT_EQ(part.result, 1);
                EXPECT_EQ(part.bytes.size(), size - 32);
            }
        }
}

TEST(FileDigestTest, ReadsToTheEndOfAFileThatGrew) {
    // The buffer gets 128 bytes from n = 100 and is refilled up to the file's end, as toEnd makes
    // n a minimum.
    const Fed fed = Feed(30000, 1 << 20, 100, true);
    EXPECT_EQ(fed.result, 1);
    EXPECT_EQ(fed.bytes.size(), 30000u);
}

TEST(FileDigestTest, AFileThatEndsEarlyFails) {
    EXPECT_EQ(Feed(20000, 1 << 20, 30000, true).result, 0);
    EXPECT_EQ(Feed(20000, 1 << 20, 30000, false).result, 0);
    EXPECT_EQ(Feed(0, 1 << 20, 10, true).result, 0);
}

TEST(FileDigestTest, NothingToReadOrAFailedDigestFails) {
    EXPECT_EQ(Feed(0, 1 << 20, 0, true).result, 0);
    // The first two calls succeed and the third fails.
    EXPECT_EQ(Feed(50000, 1 << 20, 50000, true, 64, 2).result, 0);
    EXPECT_EQ(Feed(50000, 1 << 20, 50000, true, 64, 0).result, 0);
}

}  // namespace
}  // namespace Tarn
