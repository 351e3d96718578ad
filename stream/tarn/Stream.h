/// @file
/// The media-frame record handed between the product's modules, and readers of its trailer.
#pragma once

#include <tarn/Guid.h>

#include <cstddef>
#if __cplusplus >= 202002L
#  include <bit>
#endif

namespace Tarn {

/// A media frame: a packed 109-byte header, the frame's payload right after it and an optional
/// trailer of tagged records after the payload, all in one contiguous block; a Stream* addresses
/// the first header byte. Multi-byte fields are little-endian, as the host's (checked below). The
/// block belongs to whoever made it; the library only reads it.
#pragma pack(push, 1)
struct Stream {
    static constexpr unsigned char RecordTag = 0x6D;   ///< Tag of a media record ("m").
    static constexpr size_t HeaderSize = 109;          ///< Bytes of the header.
    /// Bytes of the trailer's header: the 16-bit record count and 4 reserved bytes.
    static constexpr size_t TrailerHeaderSize = 6;      // record count and 4 reserved bytes
    /// Bytes of a trailer record's header: the 16-bit kind and the 32-bit length.
    static constexpr size_t TrailerRecordHeaderSize = 6;  // kind and length
    static constexpr unsigned short TrailerKindCode = 2;  ///< Kind of the integrity-code record.

    unsigned char Tag;             ///< RecordTag for a media record.
    unsigned char FrameKind;       ///< Kind of frame; the GOP checker acts on 1 and 2.
    unsigned char Reserved2[2];    ///< Not read.
    unsigned char GopFlag;         ///< Zero or non-zero; tested by the GOP checker.
    unsigned char Reserved5[47];   ///< Not read.
    unsigned short FrameType;      ///< Frame type; the GOP checker resumes a stream at 2.
    unsigned char Reserved54[3];   ///< Not read.
    Guid StreamId;                 ///< The stream; with StreamIndex its key.
    unsigned char StreamIndex;     ///< The sub-stream of StreamId.
    unsigned char Reserved74[8];   ///< Not read.
    unsigned int PayloadSize;      ///< Bytes of payload after the header.
    unsigned int TrailerSize;      ///< Bytes of trailer after the payload; below 6: none.
    unsigned char Reserved90[19];  ///< Not read.

    /// The record's first byte.
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(this); }
    /// The payload's first byte.
    const unsigned char* Payload() const { return Bytes() + HeaderSize; }
    /// The trailer's first byte; meaningful only when HasTrailer().
    const unsigned char* Trailer() const { return Payload() + PayloadSize; }
    /// True when TrailerSize leaves room for the trailer's header.
    bool HasTrailer() const { return TrailerSize >= TrailerHeaderSize; }
};
#pragma pack(pop)

static_assert(sizeof(Stream) == 109);
static_assert(offsetof(Stream, Tag) == 0);
static_assert(offsetof(Stream, FrameKind) == 1);
static_assert(offsetof(Stream, GopFlag) == 4);
static_assert(offsetof(Stream, FrameType) == 52);
static_assert(offsetof(Stream, StreamId) == 57);
static_assert(offsetof(Stream, StreamIndex) == 73);
static_assert(offsetof(Stream, PayloadSize) == 82);
static_assert(offsetof(Stream, TrailerSize) == 86);
static_assert(alignof(Stream) == 1);
#if __cplusplus >= 202002L
static_assert(std::endian::native == std::endian::little, "Stream header fields are little-endian");
#elif defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Stream header fields are little-endian");
#endif

/// Little-endian loads from unaligned bytes.
namespace StreamBytes {
/// The 16-bit little-endian value at p.
inline unsigned short LoadLe16(const unsigned char* p) {
    return static_cast<unsigned short>(p[0] | (p[1] << 8));
}
/// The 32-bit little-endian value at p.
inline unsigned int LoadLe32(const unsigned char* p) {
    return static_cast<unsigned int>(p[0]) | (static_cast<unsigned int>(p[1]) << 8) |
           (static_cast<unsigned int>(p[2]) << 16) | (static_cast<unsigned int>(p[3]) << 24);
}
}  // namespace StreamBytes

/// One trailer record, read in place: kind (16-bit), length (32-bit, the distance to the next
/// record's first byte), then a body laid out by kind. Room is the number of trailer bytes from the
/// record's first byte to the trailer's end, at least the record header.
struct TrailerRecord {
    const unsigned char* Data = nullptr;  ///< The record's first byte.
    size_t Room = 0;                      ///< Trailer bytes from Data to the trailer's end.

    /// The record's kind (Stream::TrailerKindCode for an integrity code).
    unsigned short Kind() const { return StreamBytes::LoadLe16(Data); }
    /// The record's length field (not checked against Room).
    unsigned int Length() const { return StreamBytes::LoadLe32(Data + 2); }
    /// The body bytes from offset 6 that lie within the trailer.
    const unsigned char* Body() const { return Data + Stream::TrailerRecordHeaderSize; }
    /// Trailer bytes from Body() to the trailer's end.
    size_t BodyRoom() const { return Room - Stream::TrailerRecordHeaderSize; }

    /// The body of an integrity-code record (kind 2): a 16-bit code length, then the code. False
    /// when the length or the code would reach past the trailer's end.
    /// @param bytes   receives the code's first byte (inside the record)
    /// @param length  receives the code's length in bytes
    bool Code(const unsigned char*& bytes, size_t& length) const {
        if (BodyRoom() < 2) return false;
        length = StreamBytes::LoadLe16(Body());
        if (BodyRoom() - 2 < length) return false;
        bytes = Body() + 2;
        return true;
    }
};

/// Walks a trailer's records in order, at most as many as its record count. The walk never leaves
/// the trailer: it ends at a record whose header would reach past the trailer's end, and when the
/// record stepped over is shorter than a record header or reaches past the trailer's end. The
/// stream must outlive the walker.
class TrailerWalker {
public:
    /// An empty walk when the stream has no trailer (TrailerSize below 6).
    explicit TrailerWalker(const Stream& stream) {
        if (!stream.HasTrailer()) return;
        trailer_ = stream.Trailer();
        size_ = stream.TrailerSize;
        left_ = StreamBytes::LoadLe16(trailer_);
        pos_ = Stream::TrailerHeaderSize;
    }

    /// The next record, or false when the walk is over (record is then left as it was).
    bool Next(TrailerRecord& record) {
        if (current_.Data != nullptr) {
            const unsigned int length = current_.Length();
            current_ = {};
            if (length < Stream::TrailerRecordHeaderSize || length > size_ - pos_) return End();
            pos_ += length;
        }
        if (left_ == 0 || size_ - pos_ < Stream::TrailerRecordHeaderSize) return End();
        --left_;
        current_ = {trailer_ + pos_, size_ - pos_};
        record = current_;
        return true;
    }

private:
    bool End() {
        left_ = 0;
        return false;
    }

    const unsigned char* trailer_ = nullptr;
    size_t size_ = 0;  // TrailerSize
    size_t pos_ = 0;   // offset of the current or next record
    unsigned int left_ = 0;
    TrailerRecord current_;
};

/// The first trailer record of the given kind; false when the walk ends without one.
inline bool FindTrailerRecord(const Stream& stream, unsigned short kind, TrailerRecord& record) {
    TrailerWalker walker(stream);
    TrailerRecord r;
    while (walker.Next(r)) {
        if (r.Kind() == kind) {
            record = r;
            return true;
        }
    }
    return false;
}

}  // namespace Tarn
