/*
 * Computes digest codes over a buffer, a file or a stream's payload and compares them with a code
 * stored beside the data. In buffers and files the stored code is the last codeSize_ bytes; in a
 * stream it is a trailer record. The digest size found at construction decides how many bytes are
 * read, copied and compared, and a size of 0 makes the code and damage operations give 0. Codes
 * handed out are arrays that the receiver releases with delete[]. A damage check gives 1 only for
 * two codes that differ, so 0 also covers data whose codes could not be had.
 */
#include <tarn/Watermarker.h>

#include <tarn/File.h>

#include "stream/FileDigest.h"

#include <cstring>
#include <memory>

namespace Tarn {

namespace {

using Code = std::unique_ptr<unsigned char[]>;

// Reads size bytes at the file's position; non-zero when all came.
int ReadExactly(FileIo& file, unsigned char* p, size_t size) {
    size_t got = 0;
    while (got < size) {
        // A read may deliver fewer bytes than asked, so the loop asks for the rest until size is
        // reached or a read gives 0.
        const unsigned int r = file.Read(p + got, static_cast<unsigned int>(size - got));
        if (r == 0) break;
        got += r;
    }
    return got == size ? 1 : 0;
}

Crypto* NewDigest() {
    Crypto::Type type;
    type.Value = Crypto::Sha256;
    return CreateCrypto(type);
}

// One digest computation: its running state, released at the end, and the latest code delivered.
class Computation {
public:
    explicit Computation(Crypto& crypto) : crypto_(crypto) {}
    ~Computation() {
        crypto_.ReleaseState(state_);
        delete[] code_;
    }
    Computation(const Computation&) = delete;
    Computation& operator=(const Computation&) = delete;

    // Digests size more bytes; the code of everything given so far replaces the previous one.
    int Add(const void* data, size_t size) {
        // The new code arrives in a local first, so a failed call leaves the previous code and
        // length in place, still owned by this object.
        unsigned char* code = nullptr;
        size_t length = 0;
        if (!crypto_.Digest(data, size, &state_, code, length)) return 0;
        delete[] code_;
        code_ = code;
        length_ = length;
        return 1;
    }
    size_t Length() const { return length_; }
    // Ownership passes to the caller; clearing code_ keeps the destructor from deleting the array
    // handed out.
    unsigned char* Take() {
        unsigned char* code = code_;
        code_ = nullptr;
        return code;
    }

private:
    Crypto& crypto_;
    unsigned long long state_ = 0;
    unsigned char* code_ = nullptr;
    size_t length_ = 0;
};

}  // namespace

Watermarker::Watermarker() : crypto_(NewDigest()) {
    codeSize_ = CalcCodeSize();
    if (crypto_ != nullptr) blockSize_ = crypto_->GetBlockSize();
}

// Each object makes and destroys a digest of its own; copying the pointer would destroy it twice.
// The sizes are copied, so codeSize_ can be non-zero while crypto_ is null, which is why the
// digest methods test both.
Watermarker::Watermarker(const Watermarker& other)
    : crypto_(NewDigest()), codeSize_(other.codeSize_), blockSize_(other.blockSize_) {}

Watermarker& Watermarker::operator=(const Watermarker& other) {
    if (this != &other) {
        codeSize_ = other.codeSize_;
        blockSize_ = other.blockSize_;
    }
    return *this;
}

Watermarker::~Watermarker() { DestroyCrypto(crypto_); }

size_t Watermarker::GetCodeSize() const { return codeSize_; }

size_t Watermarker::CalcCodeSize() {
    if (crypto_ == nullptr) return 0;
    Computation computation(*crypto_);
    // Digesting zero bytes still yields a full code, and its length is the size wanted: 32 bytes
    // for SHA-256.
    return computation.Add(nullptr, 0) ? computation.Length() : 0;
}

// Whole blocks first, then the rest, so that only the last call may end within a block.
int Watermarker::DigestBuffer(const unsigned char* data, size_t size, unsigned char*& code) {
    if (crypto_ == nullptr || codeSize_ == 0 || (data == nullptr && size != 0)) return 0;
    Computation computation(*crypto_);
    if (blockSize_ == 0) {
        if (!computation.Add(data, size)) return 0;
    } else {
        // With a block size of 64 and 150 bytes, whole is 128 and the second call gets 22. Either
        // call may get zero bytes: the first for 40 bytes of data, the second for 128.
        const size_t whole = size / blockSize_ * blockSize_;
        if (!computation.Add(data, whole) || !computation.Add(data + whole, size - whole)) return 0;
    }
    // Callers compare codeSize_ bytes, so a code of another length must not get out. The out
    // parameter is written only on success.
    if (computation.Length() != codeSize_) return 0;
    code = computation.Take();
    return 1;
}

// The whole file, or (withoutCode) the file without its last codeSize_ bytes. Checks never need
// write access (archived recordings are often read-only); a file that changed while it was read
// gives 0.
int Watermarker::DigestFile(const std::wstring& path, bool withoutCode, unsigned char*& code, unsigned char* stored) {
    if (crypto_ == nullptr || codeSize_ == 0) return 0;
    FileIo file;
    FileStamp before, after;
    if (!file.OpenRegular(path) || !file.GetStamp(before)) return 0;
    const unsigned long long size = before.Size;
    if (withoutCode && size < codeSize_) return 0;
    // The stored code is read first, through the same open file, and the position then goes back
    // to the start because the digest reads from wherever the file stands.
    if (stored != nullptr && (size < codeSize_ || !file.SeekFromEnd(static_cast<long long>(codeSize_)) ||
                              !ReadExactly(file, stored, codeSize_) || !file.SeekFromStart(0)))
        return 0;
    const unsigned long long n = withoutCode ? size - codeSize_ : size;
    // A range of no bytes gives chunk 0 and fails here: an empty file, or one that holds nothing
    // but a code. DigestBuffer, in contrast, accepts zero bytes.
    const size_t chunk = FileDigest::ChunkLength(blockSize_, n);
    if (chunk == 0) return 0;
    const Code buffer(new unsigned char[chunk]);
    Computation computation(*crypto_);
    // Without the code, reading stops after n bytes, so the stored code stays out of the digest;
    // otherwise it runs to the end of the file.
    const int ok = FileDigest::Feed([&file](unsigned char* p, unsigned int count) { return file.Read(p, count); },
                                    [&computation](const unsigned char* p, size_t count) {
                                        return computation.Add(p, count);
                                    },
                                    buffer.get(), chunk, n, !withoutCode);
    // The second stamp must be taken after the last read, or a change made during reading would go
    // unnoticed.
    if (!ok || computation.Length() != codeSize_ || !file.GetStamp(after) || !(after == before)) return 0;
    code = computation.Take();
    return 1;
}

int Watermarker::GetCode(const unsigned char* data, size_t size, unsigned char*& code) {
    return DigestBuffer(data, size, code);
}

int Watermarker::GetCode(const std::wstring& path, unsigned char*& code) { return DigestFile(path, false, code); }

int Watermarker::GetCode(const Stream* stream, unsigned char*& code) {
    if (stream == nullptr) return 0;
    return DigestBuffer(stream->Payload(), stream->PayloadSize, code);
}

int Watermarker::GetVisibleCode(const unsigned char* data, size_t size, unsigned char*& code) {
    // Nothing marks a code as present: whatever the last codeSize_ bytes hold is returned as the
    // code.
    if (codeSize_ == 0 || data == nullptr || size < codeSize_) return 0;
    Code stored(new unsigned char[codeSize_]);
    std::memcpy(stored.get(), data + (size - codeSize_), codeSize_);
    code = stored.release();
    return 1;
}

int Watermarker::GetVisibleCode(const std::wstring& path, unsigned char*& code) {
    if (codeSize_ == 0) return 0;
    FileIo file;
    if (!file.OpenRegular(path)) return 0;
    if (file.GetFileSize() < codeSize_ || !file.SeekFromEnd(static_cast<long long>(codeSize_))) return 0;
    Code stored(new unsigned char[codeSize_]);
    if (!ReadExactly(file, stored.get(), codeSize_)) return 0;
    code = stored.release();
    return 1;
}

int Watermarker::GetVisibleCode(const Stream* stream, unsigned char*& code) {
    if (stream == nullptr || stream->Tag != Stream::RecordTag || codeSize_ == 0) return 0;
    TrailerRecord record;
    const unsigned char* bytes = nullptr;
    size_t length = 0;
    // The first record of this kind decides; if its length is not codeSize_, no later one is
    // tried. Code() has already checked that the bytes lie inside the trailer.
    if (!FindTrailerRecord(*stream, Stream::TrailerKindCode, record) || !record.Code(bytes, length) ||
        length != codeSize_)
        return 0;
    Code stored(new unsigned char[codeSize_]);
    std::memcpy(stored.get(), bytes, codeSize_);
    code = stored.release();
    return 1;
}

namespace {

// 1 when a stored and an expected code were both had and differ.
template <class Stored, class Expected>
int Differ(size_t codeSize, Stored&& getStored, Expected&& getExpected) {
    unsigned char* raw = nullptr;
    const int hasStored = getStored(raw);
    // Wrapping the pointer at once frees the array on every return below. The expected code is
    // asked for only after the stored one was had, and callers rely on that order.
    const Code stored(raw);
    if (!hasStored) return 0;
    raw = nullptr;
    const int hasExpected = getExpected(raw);
    const Code expected(raw);
    if (!hasExpected) return 0;
    return std::memcmp(stored.get(), expected.get(), codeSize) != 0 ? 1 : 0;
}

}  // namespace

int Watermarker::IsDamaged(const unsigned char* data, size_t size) {
    // The subtraction cannot wrap: GetVisibleCode has succeeded by then, which requires size to be
    // at least codeSize_.
    return Differ(
        codeSize_, [&](unsigned char*& code) { return GetVisibleCode(data, size, code); },
        [&](unsigned char*& code) { return DigestBuffer(data, size - codeSize_, code); });
}

int Watermarker::IsDamaged(const std::wstring& path) {
    // Both codes from one open file, so that they belong to the same contents.
    if (codeSize_ == 0) return 0;
    const Code stored(new unsigned char[codeSize_]);
    unsigned char* raw = nullptr;
    const int computed = DigestFile(path, true, raw, stored.get());
    const Code expected(raw);
    if (!computed) return 0;
    return std::memcmp(stored.get(), expected.get(), codeSize_) != 0 ? 1 : 0;
}

int Watermarker::IsDamaged(const Stream* stream) {
    // Only the payload is digested, so the trailer can carry the code without altering it. A null
    // stream already fails in the first getter.
    return Differ(
        codeSize_, [&](unsigned char*& code) { return GetVisibleCode(stream, code); },
        [&](unsigned char*& code) { return GetCode(stream, code); });
}

}  // namespace Tarn
