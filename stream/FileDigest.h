// Feeding a file to a digest in chunks (library-internal).
#pragma once

#include <cstddef>

namespace Tarn::FileDigest {

constexpr size_t MaxChunk = 10240;

// The chunk length for a file of n bytes: whole digest blocks (when there is a block length), at
// most MaxChunk, and never more than n needs. 0 only for n = 0.
inline size_t ChunkLength(size_t blockSize, unsigned long long n) {
    if (n == 0) return 0;
    if (blockSize == 0) return n < MaxChunk ? static_cast<size_t>(n) : MaxChunk;
    // A block longer than MaxChunk cannot be honoured; one block per chunk is the closest.
    const size_t cap = blockSize <= MaxChunk ? MaxChunk / blockSize * blockSize : blockSize;
    if (n >= cap) return cap;
    const unsigned long long blocks = (n + blockSize - 1) / blockSize;
    return static_cast<size_t>(blocks * blockSize);
}

// Reads a file through read(buffer, count) -> bytes read (0 at the end) and gives each chunk to
// digest(data, size) -> non-zero on success. Every chunk is filled whole before it is digested, so
// every chunk but the last has the full length however the reads fall. With toEnd it reads to the
// end of the file, otherwise it stops after n bytes. Succeeds when at least n bytes (n > 0) were
// read and every digest call succeeded: a file that ends early (shrank while being read) fails.
template <class Read, class Digest>
int Feed(Read&& read, Digest&& digest, unsigned char* buffer, size_t chunk, unsigned long long n,
         bool toEnd) {
    if (n == 0 || chunk == 0) return 0;
    unsigned long long total = 0;
    bool atEnd = false;
    while (!atEnd && (toEnd || total < n)) {
        size_t want = chunk;
        if (!toEnd && n - total < want) want = static_cast<size_t>(n - total);
        size_t got = 0;
        while (got < want) {
            const unsigned int r = read(buffer + got, static_cast<unsigned int>(want - got));
            if (r == 0) {
                atEnd = true;
                break;
            }
            got += r;
        }
        if (got == 0) break;
        if (!digest(buffer, got)) return 0;
        total += got;
    }
    return total >= n ? 1 : 0;
}

}  // namespace Tarn::FileDigest
