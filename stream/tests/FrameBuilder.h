// Builds Stream records for tests, each in an allocation that ends exactly where the record ends, so
// that AddressSanitizer reports any read past it.
#pragma once

#include <tarn/Stream.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Tarn::TestFrames {

// Little-endian byte writer.
class ByteWriter {
public:
    ByteWriter& U8(unsigned v) {
        data_.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    ByteWriter& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    ByteWriter& U32(unsigned v) { return U16(v & 0xFFFF).U16(v >> 16); }
    ByteWriter& Raw(const std::vector<unsigned char>& v) {
        data_.insert(data_.end(), v.begin(), v.end());
        return *this;
    }
    ByteWriter& Fill(size_t n, unsigned char v) {
        data_.insert(data_.end(), n, v);
        return *this;
    }
    const std::vector<unsigned char>& Get() const { return data_; }
    size_t Size() const { return data_.size(); }

private:
    std::vector<unsigned char> data_;
};

// A trailer record: kind, length, then the body.
inline std::vector<unsigned char> Record(unsigned kind, unsigned length, const std::vector<unsigned char>& body = {}) {
    return ByteWriter().U16(kind).U32(length).Raw(body).Get();
}

// An integrity-code record of the usual form (length covers the whole record).
inline std::vector<unsigned char> CodeRecord(const std::vector<unsigned char>& code) {
    return Record(2, static_cast<unsigned>(8 + code.size()), ByteWriter().U16(static_cast<unsigned>(code.size())).Raw(code).Get());
}

// A trailer: record count, 4 reserved bytes, records.
inline std::vector<unsigned char> Trailer(unsigned count, std::initializer_list<std::vector<unsigned char>> records,
                                          unsigned char reserved = 0) {
    ByteWriter b;
    b.U16(count).Fill(4, reserved);
    for (const auto& r : records) b.Raw(r);
    return b.Get();
}

struct FrameFields {
    unsigned char Tag = Stream::RecordTag;
    unsigned char FrameKind = 0;
    unsigned char GopFlag = 0;
    unsigned short FrameType = 0;
    unsigned char Id[16] = {};
    unsigned char Index = 0;
};

// A record with the given header fields, payload and trailer. TrailerSize is trailerSize when given,
// else the trailer's length; only the trailer bytes within TrailerSize are stored, and none when it
// is below 6, since such bytes must never be read.
class Frame {
public:
    Frame(const FrameFields& f, const std::vector<unsigned char>& payload, const std::vector<unsigned char>& trailer = {},
          long trailerSize = -1) {
        const unsigned ts = trailerSize < 0 ? static_cast<unsigned>(trailer.size()) : static_cast<unsigned>(trailerSize);
        const size_t stored = ts >= Stream::TrailerHeaderSize ? ts : 0;
        size_ = Stream::HeaderSize + payload.size() + stored;
        bytes_.reset(new unsigned char[size_]);
        unsigned char* p = bytes_.get();
        std::memset(p, 0xCC, Stream::HeaderSize);  // reserved bytes are never read as fields
        p[0] = f.Tag;
        p[1] = f.FrameKind;
        p[4] = f.GopFlag;
        p[52] = static_cast<unsigned char>(f.FrameType);
        p[53] = static_cast<unsigned char>(f.FrameType >> 8);
        std::memcpy(p + 57, f.Id, 16);
        p[73] = f.Index;
        const unsigned ps = static_cast<unsigned>(payload.size());
        for (int i = 0; i < 4; ++i) {
            p[82 + i] = static_cast<unsigned char>(ps >> (8 * i));
            p[86 + i] = static_cast<unsigned char>(ts >> (8 * i));
        }
        if (!payload.empty()) std::memcpy(p + Stream::HeaderSize, payload.data(), payload.size());
        for (size_t i = 0; i < stored; ++i)
            p[Stream::HeaderSize + payload.size() + i] = i < trailer.size() ? trailer[i] : 0xEE;
    }

    const Stream* Get() const { return reinterpret_cast<const Stream*>(bytes_.get()); }
    unsigned char* Data() { return bytes_.get(); }
    const unsigned char* Data() const { return bytes_.get(); }
    size_t Size() const { return size_; }

private:
    std::unique_ptr<unsigned char[]> bytes_;
    size_t size_ = 0;
};

}  // namespace Tarn::TestFrames
