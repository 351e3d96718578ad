/*
 * Checks how a raw stream buffer is read: the packed header, the payload behind it and the records
 * of the trailer. The tests build a Frame from chosen field values, payload bytes and trailer
 * bytes, then view it through the Stream pointer that Get returns. TrailerWalk passes each frame
 * to Walk, which drives a TrailerWalker to its end and returns the record offsets for comparison.
 * A Frame must outlive the pointers taken from it, since Stream and TrailerRecord point into its
 * bytes.
 */
#include <tarn/Stream.h>

#include "stream/tests/FrameBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tarn {
namespace {

using TestFrames::Frame;
using TestFrames::FrameFields;
using TestFrames::Record;
using TestFrames::Trailer;

TEST(StreamTest, HeaderFieldsReadTheirBytes) {
    FrameFields f;
    f.Tag = 0x6D;
    f.FrameKind = 0x81;
    f.GopFlag = 0x7F;
    f.FrameType = 0xA102;
    for (int i = 0; i < 16; ++i) f.Id[i] = static_cast<unsigned char>(0xF0 + i);
    f.Index = 0xFE;
    // The 300-byte payload does not fit in one byte, so PayloadSize is tested beyond its lowest
    // byte. With the header taking 109 bytes, the trailer starts at 109 + 300 = 409. A trailer
    // without records still has its own 6 bytes.
    const Frame frame(f, std::vector<unsigned char>(300, 1), Trailer(0, {}));
    const Stream* s = frame.Get();
    // Fields are copied out (+) before comparing: a reference to a packed field may be misaligned.
    EXPECT_EQ(s->Tag, 0x6D);
    EXPECT_EQ(s->FrameKind, 0x81);
    EXPECT_EQ(s->GopFlag, 0x7F);
    EXPECT_EQ(+s->FrameType, 0xA102);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(s->StreamId.Bytes[i], 0xF0 + i);
    EXPECT_EQ(s->StreamIndex, 0xFE);
    EXPECT_EQ(+s->PayloadSize, 300u);
    EXPECT_EQ(+s->TrailerSize, 6u);
    EXPECT_EQ(s->Payload(), frame.Data() + 109);
    EXPECT_EQ(s->Trailer(), frame.Data() + 409);
}

// Offsets (from the trailer's first byte) of the records a walk visits.
std::vector<size_t> Walk(const Stream* s) {
    std::vector<size_t> offsets;
    TrailerWalker walker(*s);
    TrailerRecord r;
    while (walker.Next(r)) {
        EXPECT_GE(r.Room, Stream::TrailerRecordHeaderSize);
        // Room runs from the record to the end of the trailer, not to the end of the record. In an
        // 18-byte trailer, the record at offset 12 has Room 6.
        EXPECT_EQ(r.Room, s->TrailerSize - static_cast<size_t>(r.Data - s->Trailer()));
        offsets.push_back(static_cast<size_t>(r.Data - s->Trailer()));
    }
    EXPECT_FALSE(walker.Next(r));  // stays over
    return offsets;
}

TEST(StreamTest, TrailerWalk) {
    using V = std::vector<size_t>;
    const std::vector<unsigned char> pad8(8, 0xAB);
    struct Case {
        const char* name;
        size_t payload;
        std::vector<unsigned char> trailer;
        // Lets a case declare a size other than the number of trailer bytes it supplies, to cut
        // the trailer inside a record.
        long trailerSize;  // -1: the trailer's length
        V visited;
    };
    // Offsets start at 6, after the trailer's own header. In the first case a 14-byte record moves
    // the walk from 6 to 20, and a 6-byte one from there to 26. A record whose length is bad is
    // still visited, because the length only matters for the step to the next one.
    const Case cases[] = {
        {"records step by their length", 10,
         Trailer(3, {Record(9, 14, pad8), Record(0, 6), Record(7, 6)}), -1, V{6, 20, 26}},
        {"empty payload puts the trailer at 109", 0, Trailer(1, {Record(9, 6)}), -1, V{6}},
        {"count bounds the walk", 1, Trailer(2, {Record(1, 6), Record(1, 6), Record(1, 6)}), -1, V{6, 12}},
        {"count 0 holds no records", 1, Trailer(0, {Record(2, 6)}, 0xFF), -1, V{}},
        {"TrailerSize below 6: no trailer", 1, Trailer(1, {Record(1, 6)}), 5, V{}},
        {"TrailerSize 0: no trailer", 0, {}, 0, V{}},
        {"count beyond the trailer's end", 1, Trailer(0xFFFF, {Record(1, 6), Record(1, 6)}), -1, V{6, 12}},
        {"length 0 ends the walk", 1, Trailer(0xFFFF, {Record(1, 0), Record(1, 6)}), -1, V{6}},
        {"length below a record header ends the walk", 1, Trailer(3, {Record(1, 5), Record(1, 6)}), -1, V{6}},
        {"length reaching past the trailer ends the walk", 1, Trailer(3, {Record(1, 13), Record(1, 6)}), -1, V{6}},
        {"length reaching exactly to the end", 1, Trailer(3, {Record(1, 6), Record(1, 6)}), -1, V{6, 12}},
        {"header cut by the trailer's end", 1, Trailer(2, {Record(1, 6), Record(1, 6)}), 17, V{6}},
        {"huge length", 1, Trailer(2, {Record(1, 0xFFFFFFFF), Record(1, 6)}), -1, V{6}},
        {"bytes past TrailerSize are not records", 1, Trailer(2, {Record(1, 6), Record(1, 6)}), 12, V{6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame frame(FrameFields{}, std::vector<unsigned char>(c.payload, 0x55), c.trailer, c.trailerSize);
        EXPECT_EQ(Walk(frame.Get()), c.visited);
    }
}

TEST(StreamTest, FindTrailerRecordStopsAtTheFirstOfTheKind) {
    // The records start at offsets 6, 12, 21 and 27. Kind 2 occurs at 12 and 21, so finding 12
    // shows that the first one is taken.
    const Frame frame(FrameFields{}, {1, 2, 3},
                      Trailer(4, {Record(5, 6), Record(2, 9, {1, 2, 3}), Record(2, 6), Record(8, 6)}));
    TrailerRecord r;
    ASSERT_TRUE(FindTrailerRecord(*frame.Get(), 2, r));
    EXPECT_EQ(r.Data - frame.Get()->Trailer(), 12);
    EXPECT_EQ(r.Length(), 9u);
    // BodyRoom leaves out the 6-byte record header but reaches to the end of the trailer. Here it
    // is 33 - 12 - 6 = 15, although the record's own body has 3 bytes.
    EXPECT_EQ(r.BodyRoom(), frame.Get()->TrailerSize - 12u - 6u);
    ASSERT_TRUE(FindTrailerRecord(*frame.Get(), 8, r));
    EXPECT_EQ(r.Data - frame.Get()->Trailer(), 27);
    EXPECT_FALSE(FindTrailerRecord(*frame.Get(), 3, r));
}

}  // namespace
}  // namespace Tarn
