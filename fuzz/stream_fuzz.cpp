// Stream records of any header and trailer bytes, with PayloadSize and TrailerSize kept within the
// input (the record carries no overall length): the trailer walk, the watermarker's Stream, buffer and
// file forms against SHA-256 and a literal walk of the trailer, and the GOP checker against a model
// on a sequence of frames taken from the rest of the input.
// Coverage: stream/Watermarker.cpp stream/GopChecker.cpp stream/tarn/Stream.h stream/FileDigest.h
#include "FuzzTarget.h"

#include <tarn/GopChecker.h>
#include <tarn/Stream.h>
#include <tarn/Text.h>
#include <tarn/Watermarker.h>

#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <set>

namespace {

using ByteVec = std::vector<unsigned char>;
constexpr size_t kHeader = Tarn::Stream::HeaderSize;
constexpr size_t kCodeSize = SHA256_DIGEST_LENGTH;

ByteVec Sha256(const unsigned char* data, size_t size) {
    ByteVec code(kCodeSize);
    SHA256(data, size, code.data());
    return code;
}

unsigned Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned Le32(const unsigned char* p) { return Le16(p) | (Le16(p + 2) << 16); }

// A code handed out by the watermarker, released as its contract says.
struct Code {
    unsigned char* bytes = nullptr;
    ~Code() { delete[] bytes; }
    ByteVec Get() const { return ByteVec(bytes, bytes + kCodeSize); }
};

// The record's stored code, walked literally: the first kind-2 record among at most the record count,
// each record header and the code within the trailer, other records stepped over by a length of at
// least a record header that stays within the trailer.
std::optional<ByteVec> StoredCode(const unsigned char* record) {
    const unsigned payload = Le32(record + 82);
    const unsigned trailerSize = Le32(record + 86);
    if (record[0] != 0x6D || trailerSize < 6) return std::nullopt;
    const unsigned char* trailer = record + kHeader + payload;
    const size_t count = Le16(trailer);
    size_t pos = 6;
    for (size_t i = 0; i < count; ++i) {
        if (pos + 6 > trailerSize) return std::nullopt;
        const unsigned kind = Le16(trailer + pos);
        const size_t length = Le32(trailer + pos + 2);
        if (kind == 2) {
            if (pos + 8 > trailerSize || Le16(trailer + pos + 6) != kCodeSize) return std::nullopt;
            if (pos + 8 + kCodeSize > trailerSize) return std::nullopt;
            return ByteVec(trailer + pos + 8, trailer + pos + 8 + kCodeSize);
        }
        if (length < 6 || pos + length > trailerSize) return std::nullopt;
        pos += length;
    }
    return std::nullopt;
}

// Every record the walker hands out lies within the trailer, at most the record count of them.
void CheckWalk(const Tarn::Stream& stream) {
    Tarn::TrailerWalker walker(stream);
    Tarn::TrailerRecord r;
    size_t n = 0;
    const unsigned char* end = stream.Trailer() + stream.TrailerSize;
    while (walker.Next(r)) {
        ++n;
        TARN_FUZZ_CHECK(stream.HasTrailer() && n <= Le16(stream.Trailer()));
        TARN_FUZZ_CHECK(r.Data >= stream.Trailer() + 6 && r.Data + 6 <= end);
        TARN_FUZZ_CHECK(r.Data + r.Room == end);
        const unsigned char* code = nullptr;
        size_t length = 0;
        if (r.Code(code, length)) TARN_FUZZ_CHECK(code + length <= end);
    }
    TARN_FUZZ_CHECK(!walker.Next(r));  // an ended walk stays ended
}

// The file the file forms read, removed at exit.
const std::string& TempPath() {
    static const struct File {
        std::string path = TarnFuzz::ScratchPath("stream");
        ~File() { std::remove(path.c_str()); }
    } file;
    return file.path;
}

void CheckFileForms(Tarn::Watermarker& marker, const uint8_t* data, size_t size) {
    {
        std::ofstream out(TempPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::wstring path = Tarn::Utf8ToWide(TempPath());
    Code code, visible;
    const int hasCode = marker.GetCode(path, code.bytes);
    TARN_FUZZ_CHECK(hasCode == (size > 0 ? 1 : 0));
    if (hasCode) TARN_FUZZ_CHECK(code.Get() == Sha256(data, size));
    const int hasVisible = marker.GetVisibleCode(path, visible.bytes);
    TARN_FUZZ_CHECK(hasVisible == (size >= kCodeSize ? 1 : 0));
    if (hasVisible) TARN_FUZZ_CHECK(visible.Get() == ByteVec(data + size - kCodeSize, data + size));
    // The file without its code must hold at least one byte to have an expected code.
    const bool damaged = size > kCodeSize &&
                         Sha256(data, size - kCodeSize) != ByteVec(data + size - kCodeSize, data + size);
    TARN_FUZZ_CHECK(marker.IsDamaged(path) == (damaged ? 1 : 0));
}

void CheckBufferForms(Tarn::Watermarker& marker, const uint8_t* data, size_t size) {
    Code code, visible;
    TARN_FUZZ_CHECK(marker.GetCode(data, size, code.bytes) == 1);
    TARN_FUZZ_CHECK(code.Get() == Sha256(data, size));
    const int hasVisible = marker.GetVisibleCode(data, size, visible.bytes);
    TARN_FUZZ_CHECK(hasVisible == (size >= kCodeSize ? 1 : 0));
    if (hasVisible) TARN_FUZZ_CHECK(visible.Get() == ByteVec(data + size - kCodeSize, data + size));
    const bool damaged = size >= kCodeSize &&
                         Sha256(data, size - kCodeSize) != ByteVec(data + size - kCodeSize, data + size);
    TARN_FUZZ_CHECK(marker.IsDamaged(data, size) == (damaged ? 1 : 0));
}

// A small frame for the GOP checker: one byte picks the stream key, one the frame's fields.
using Key = std::array<unsigned char, 17>;

void GopFrame(unsigned char keyByte, unsigned char fields, unsigned char (&frame)[kHeader], Key& key) {
    std::memset(frame, 0xA5, kHeader);  // fields the checker must not read
    key.fill(0);
    // Identifiers that differ in one byte, by a small or a large value, and a few indexes.
    key[keyByte & 15] = (keyByte & 0x80) ? 0xFF : 0x01;
    key[16] = (keyByte >> 4) & 7;
    std::memcpy(frame + 57, key.data(), key.size());
    frame[1] = fields & 3;                    // FrameKind 0..3
    frame[4] = (fields & 4) ? (fields & 0xF0) | 1 : 0;  // GopFlag
    frame[52] = (fields >> 3) & 3;            // FrameType 0..3
    frame[53] = (fields & 0x20) ? 1 : 0;      // ... or 256 and above
}

void CheckGopChecker(TarnFuzz::Bytes& in) {
    auto checker = std::make_unique<Tarn::GopChecker>();
    std::set<Key> held;
    while (in.Left() >= 2) {
        const unsigned char op = in.Take<unsigned char>();
        const unsigned char fields = in.Take<unsigned char>();
        Key key;
        unsigned char frame[kHeader];
        GopFrame(op, fields, frame, key);
        const auto* stream = reinterpret_cast<const Tarn::Stream*>(frame);
        const unsigned kind = frame[1];
        const bool flag = frame[4] != 0;
        const unsigned type = Le16(frame + 52);
        if (op & 0x40) {
            checker->BlockStreamIfNeeded(stream);
            if (kind == 1 && flag) held.insert(key);
        } else {
            int expected = 1;
            if (held.count(key) && kind != 2) {
                if (flag && type == 2) {
                    held.erase(key);
                } else {
                    expected = 0;
                }
            }
            TARN_FUZZ_CHECK(checker->CanPushTheStream(stream) == expected);
        }
        // Now and then the checker is replaced by a copy of itself or assigned to another.
        if ((op & 0x30) == 0x30 && (fields & 0xC0) == 0xC0) {
            checker = std::make_unique<Tarn::GopChecker>(*checker);
        } else if ((op & 0x30) == 0x30 && (fields & 0xC0) == 0x80) {
            auto other = std::make_unique<Tarn::GopChecker>();
            *other = *checker;
            checker = std::move(other);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Tarn::Watermarker marker;
    TARN_FUZZ_CHECK(marker.GetCodeSize() == kCodeSize);

    // The record: the input's first bytes as its header (short inputs padded with zeros), then as
    // much payload and trailer as the header asks for and the input holds.
    unsigned char header[kHeader] = {};
    std::memcpy(header, data, size < kHeader ? size : kHeader);
    const size_t room = size > kHeader ? size - kHeader : 0;
    unsigned payload = Le32(header + 82);
    if (payload > room) payload = static_cast<unsigned>(payload % (room + 1));
    unsigned trailerSize = Le32(header + 86);
    if (trailerSize > room - payload) trailerSize = static_cast<unsigned>(trailerSize % (room - payload + 1));
    for (int i = 0; i < 4; ++i) {
        header[82 + i] = static_cast<unsigned char>(payload >> (8 * i));
        header[86 + i] = static_cast<unsigned char>(trailerSize >> (8 * i));
    }
    // Trailer bytes are stored only when the record has a trailer: shorter ones must never be read.
    const size_t stored = trailerSize >= 6 ? trailerSize : 0;
    const size_t length = kHeader + payload + stored;
    auto record = std::make_unique<unsigned char[]>(length);
    std::memcpy(record.get(), header, kHeader);
    if (length > kHeader) std::memcpy(record.get() + kHeader, data + kHeader, length - kHeader);
    const auto* stream = reinterpret_cast<const Tarn::Stream*>(record.get());

    CheckWalk(*stream);
    Code code, visible;
    TARN_FUZZ_CHECK(marker.GetCode(stream, code.bytes) == 1);
    const ByteVec payloadCode = Sha256(record.get() + kHeader, payload);
    TARN_FUZZ_CHECK(code.Get() == payloadCode);
    const std::optional<ByteVec> storedCode = StoredCode(record.get());
    TARN_FUZZ_CHECK(marker.GetVisibleCode(stream, visible.bytes) == (storedCode ? 1 : 0));
    if (storedCode) TARN_FUZZ_CHECK(visible.Get() == *storedCode);
    TARN_FUZZ_CHECK(marker.IsDamaged(stream) == (storedCode && *storedCode != payloadCode ? 1 : 0));
    Tarn::TrailerRecord found;
    if (Tarn::FindTrailerRecord(*stream, 2, found)) TARN_FUZZ_CHECK(found.Kind() == 2);

    // The same record through the GOP checker.
    Tarn::GopChecker checker;
    TARN_FUZZ_CHECK(checker.CanPushTheStream(stream) == 1);
    checker.BlockStreamIfNeeded(stream);
    const bool held = stream->FrameKind == 1 && stream->GopFlag != 0;
    const bool resumes = stream->GopFlag != 0 && stream->FrameType == 2;
    TARN_FUZZ_CHECK(checker.CanPushTheStream(stream) == (held && !resumes ? 0 : 1));

    CheckBufferForms(marker, data, size);
    // Files are slow to make: one input in four goes through the file forms.
    if (size <= 4096 && size % 4 == 0) CheckFileForms(marker, data, size);

    TarnFuzz::Bytes rest(data + kHeader + payload + trailerSize, size - std::min(size, kHeader + payload + trailerSize));
    CheckGopChecker(rest);
    return 0;
}

void TarnFuzz::MakeSeeds(std::vector<Seed>& seeds) {
    // Frames as a recorder writes them: a payload, a trailer with an unknown record and the code.
    const auto frame = [](const std::string& payload, bool withCode, bool damaged, unsigned char kind,
                          unsigned char gop, unsigned short type, const std::string& gopOps) {
        ByteVec trailer = {0, 0, 1, 2, 3, 4};
        unsigned count = 0;
        const ByteVec other = {7, 0, 10, 0, 0, 0, 'a', 'b', 'c', 'd'};
        trailer.insert(trailer.end(), other.begin(), other.end());
        ++count;
        if (withCode) {
            ByteVec code = Sha256(reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
            if (damaged) code[5] ^= 1;
            const ByteVec head = {2, 0, 8 + kCodeSize, 0, 0, 0, kCodeSize, 0};
            trailer.insert(trailer.end(), head.begin(), head.end());
            trailer.insert(trailer.end(), code.begin(), code.end());
            ++count;
        }
        trailer[0] = static_cast<unsigned char>(count);
        std::string bytes(kHeader, '\0');
        bytes[0] = 0x6D;
        bytes[1] = static_cast<char>(kind);
        bytes[4] = static_cast<char>(gop);
        bytes[52] = static_cast<char>(type);
        for (int i = 0; i < 16; ++i) bytes[57 + i] = static_cast<char>(0x10 + i);
        const size_t p = payload.size(), t = trailer.size();
        for (int i = 0; i < 4; ++i) {
            bytes[82 + i] = static_cast<char>(p >> (8 * i));
            bytes[86 + i] = static_cast<char>(t >> (8 * i));
        }
        return bytes + payload + std::string(trailer.begin(), trailer.end()) + gopOps;
    };
    const std::string ops = {'\x41', '\x05', '\x01', '\x01', '\x01', '\x14', '\x01', '\x02', '\x71', '\xC5'};
    seeds.push_back({"coded.bin", frame("intra frame payload", true, false, 1, 1, 2, ops)});
    seeds.push_back({"damaged.bin", frame("p frame", true, true, 1, 0, 1, "")});
    seeds.push_back({"uncoded.bin", frame("", false, false, 2, 1, 2, ops)});
}
