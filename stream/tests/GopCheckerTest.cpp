/*
 * Checks when a stream goes on hold, which of its frames are then held back and which one ends the
 * hold, all through the checker's public operations. Frames are header-only records made from a
 * set of fields; three fixed forms start a hold, test for it and end it. The testing frame leaves
 * the hold as it is, so the state can be read between steps. A table and written-out sequences
 * give exact outcomes, a random run is compared with a plain list of held keys, and threads with
 * separate streams share one checker.
 */
#include <tarn/GopChecker.h>

#include "stream/tests/FrameBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace Tarn {
namespace {

using TestFrames::Frame;
using TestFrames::FrameFields;

FrameFields Fields(unsigned char kind, unsigned char gop, unsigned short type, unsigned char idByte0 = 0,
                   unsigned char index = 0) {
    FrameFields f;
    f.FrameKind = kind;
    f.GopFlag = gop;
    f.FrameType = type;
    f.Id[0] = idByte0;
    f.Index = index;
    return f;
}

// With no payload or trailer the allocation is just the 109 header bytes, so a read beyond the
// header is out of bounds.
Frame Make(const FrameFields& f) { return Frame(f, {}); }

// A frame that starts a hold, one that is held back without changing anything, and one that ends a
// hold, for the stream of f.
Frame Starter(FrameFields f) {
    // FrameType 1 keeps this frame from ending the hold it starts if it is passed to
    // CanPushTheStream.
    f.FrameKind = 1, f.GopFlag = 1, f.FrameType = 1;
    return Make(f);
}
Frame Probe(FrameFields f) {
    // A clear GopFlag cannot end a hold and a FrameKind other than 2 does not pass one, so the
    // answer is 0 exactly while the stream is held.
    f.FrameKind = 1, f.GopFlag = 0, f.FrameType = 2;
    return Make(f);
}
Frame Ender(FrameFields f) {
    f.FrameKind = 1, f.GopFlag = 1, f.FrameType = 2;
    return Make(f);
}

// Whether the stream of f is on hold, without changing the checker.
bool IsHeld(GopChecker& checker, const FrameFields& f) { return checker.CanPushTheStream(Probe(f).Get()) == 0; }

TEST(GopCheckerTest, DecisionTable) {
    // The decision table, row by row.
    struct Cond {
        enum { Any, Is, IsNot } op;
        int value;
        // The two comparisons agree for Is on an equal value and for IsNot on a different one:
        // IsNot 2 with v 3 is false == false, a match.
        bool Matches(int v) const { return op == Any || (op == Is) == (v == value); }
    };
    constexpr Cond any{Cond::Any, 0};
    struct Row {
        bool held;
        Cond kind, gop, type;
        int result;
        bool heldAfter;
    };
    // Each combination tried must match exactly one row; the loop below checks this too, so a
    // changed row cannot leave a gap or an overlap unnoticed there.
    const Row table[] = {
        {false, any, any, any, 1, false},
        {true, {Cond::Is, 2}, any, any, 1, true},
        {true, {Cond::IsNot, 2}, {Cond::Is, 0}, any, 0, true},
        {true, {Cond::IsNot, 2}, {Cond::IsNot, 0}, {Cond::IsNot, 2}, 0, true},
        {true, {Cond::IsNot, 2}, {Cond::IsNot, 0}, {Cond::Is, 2}, 1, false},
    };
    const int kinds[] = {0, 1, 2, 3, 0x80, 0xFF};
    const int gops[] = {0, 1, 2, 0x80, 0xFF};
    // 0x102 and 0x8002 have 2 as their low byte, so a comparison that dropped the high byte would
    // wrongly end the hold.
    const int types[] = {0, 1, 2, 3, 0x102, 0x8002, 0xFFFF};
    for (bool held : {false, true})
        for (int kind : kinds)
            for (int gop : gops)
                for (int type : types) {
                    SCOPED_TRACE(testing::Message() << "held " << held << " kind " << kind << " gop " << gop
                                                    << " type " << type);
                    const Row* row = nullptr;
                    for (const Row& r : table)
                        if (r.held == held && r.kind.Matches(kind) && r.gop.Matches(gop) && r.type.Matches(type)) {
                            ASSERT_EQ(row, nullptr) << "rows overlap";
                            row = &r;
                        }
                    ASSERT_NE(row, nullptr);
                    const FrameFields stream = Fields(0, 0, 0, 0x42, 7);
                    GopChecker checker;
                    if (held) checker.BlockStreamIfNeeded(Starter(stream).Get());
                    ASSERT_EQ(IsHeld(checker, stream), held);
                    FrameFields f = Fields(static_cast<unsigned char>(kind), static_cast<unsigned char>(gop),
                                           static_cast<unsigned short>(type), 0x42, 7);
                    f.Tag = 0;  // the tag is not looked at
                    EXPECT_EQ(checker.CanPushTheStream(Make(f).Get()), row->result);
                    // The result alone does not show whether the hold was ended: a FrameKind 2
                    // frame passes and leaves it in place.
                    EXPECT_EQ(IsHeld(checker, stream), row->heldAfter);
                }
}

TEST(GopCheckerTest, OnlyKindOneWithGopFlagStartsAHold) {
    const FrameFields stream = Fields(0, 0, 0, 9, 1);
    for (int kind : {0, 1, 2, 3, 0xFF})
        for (int gop : {0, 1, 0xFF})
            for (int type : {0, 1, 2, 0xFFFF}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " gop " << gop << " type " << type);
                GopChecker checker;
                checker.BlockStreamIfNeeded(Make(Fields(static_cast<unsigned char>(kind),
                                                        static_cast<unsigned char>(gop),
                                                        static_cast<unsigned short>(type), 9, 1))
                                                .Get());
                // FrameType has no say: even kind 1, GopFlag 1, type 2, the frame that would end a
                // hold, starts one here.
                EXPECT_EQ(IsHeld(checker, stream), kind == 1 && gop != 0);
            }
}

TEST(GopCheckerTest, HoldLifecycle) {
    GopChecker checker;
    const FrameFields s = Fields(0, 0, 0, 3, 0);
    EXPECT_EQ(checker.CanPushTheStream(Starter(s).Get()), 1);  // fresh checker: all pass
    checker.BlockStreamIfNeeded(Starter(s).Get());
    // Holds are not counted: the single ending frame further down is enough after two starts.
    checker.BlockStreamIfNeeded(Starter(s).Get());  // held once
    EXPECT_EQ(checker.CanPushTheStream(Make(Fields(2, 0, 0, 3, 0)).Get()), 1);
    EXPECT_EQ(checker.CanPushTheStream(Make(Fields(1, 0, 2, 3, 0)).Get()), 0);
    EXPECT_EQ(checker.CanPushTheStream(Make(Fields(1, 1, 1, 3, 0)).Get()), 0);
    EXPECT_EQ(checker.CanPushTheStream(Make(Fields(3, 1, 2, 3, 0)).Get()), 1);  // kind 3 ends it
    // This frame and the next would be held back on a stream on hold, so their passing shows the
    // hold is gone.
    EXPECT_EQ(checker.CanPushTheStream(Make(Fields(1, 0, 0, 3, 0)).Get()), 1);
    EXPECT_EQ(checker.CanPushTheStream(Make(Fields(1, 1, 1, 3, 0)).Get()), 1);
}

TEST(GopCheckerTest, StreamKeyIsIdentifierAndIndex) {
    struct Pair {
        const char* name;
        FrameFields a, b;
    };
    std::vector<Pair> pairs;
    // a and b start out equal and differ just by what change does to b, so each pair tests one
    // part of the key.
    auto add = [&](const char* name, auto change) {
        FrameFields a;
        for (int i = 0; i < 16; ++i) a.Id[i] = static_cast<unsigned char>(0x11 * i);
        a.Index = 5;
        FrameFields b = a;
        change(b);
        pairs.push_back({name, a, b});
    };
    add("index only", [](FrameFields& b) { b.Index = 6; });
    add("index 0 and 255", [](FrameFields& b) { b.Index = 0xFF; });
    add("first identifier byte", [](FrameFields& b) { b.Id[0] ^= 0x80; });
    add("last identifier byte", [](FrameFields& b) { b.Id[15] ^= 1; });
    // Changes 0x88 to 0x7F, which order differently as signed and unsigned bytes.
    add("middle identifier byte", [](FrameFields& b) { b.Id[8] = 0x7F; });
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        GopChecker checker;
        checker.BlockStreamIfNeeded(Starter(p.a).Get());
        EXPECT_TRUE(IsHeld(checker, p.a));
        EXPECT_FALSE(IsHeld(checker, p.b));
        checker.BlockStreamIfNeeded(Starter(p.b).Get());
        EXPECT_EQ(checker.CanPushTheStream(Ender(p.b).Get()), 1);
        EXPECT_TRUE(IsHeld(checker, p.a));
        EXPECT_FALSE(IsHeld(checker, p.b));
        EXPECT_EQ(checker.CanPushTheStream(Ender(p.a).Get()), 1);
        EXPECT_FALSE(IsHeld(checker, p.a));
    }
}

// Many streams whose keys share prefixes, random frames, compared with a plain list of held keys.
TEST(GopCheckerTest, MatchesAModelOverManyStreams) {
    // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 rng(12345);
    using Key = std::array<unsigned char, 17>;
    std::vector<FrameFields> streams;
    for (int i = 0; i < 200; ++i) {
        FrameFields f;
        // The first 14 bytes are 0, 0x7F or 0xFE and the last two 0 to 3, so keys can agree in
        // many bytes and differ across the sign bit.
        for (int b = 0; b < 16; ++b) f.Id[b] = static_cast<unsigned char>(b < 14 ? (rng() % 3) * 0x7F : rng() % 4);
        f.Index = static_cast<unsigned char>(rng() % 3 == 0 ? 0xFF : rng() % 3);
        streams.push_back(f);
    }
    auto keyOf = [](const FrameFields& f) {
        Key k{};
        std::copy(f.Id, f.Id + 16, k.begin());
        k[16] = f.Index;
        return k;
    };
    std::vector<Key> model;
    auto find = [&](const Key& k) { return std::find(model.begin(), model.end(), k); };
    GopChecker checker;
    for (int step = 0; step < 40000; ++step) {
        FrameFields f = streams[rng() % streams.size()];
        f.FrameKind = static_cast<unsigned char>(rng() % 4);
        f.GopFlag = static_cast<unsigned char>(rng() % 3 == 0 ? 0 : 1 + rng() % 255);
        f.FrameType = static_cast<unsigned short>(rng() % 3);
        const Frame frame = Make(f);
        const Key k = keyOf(f);
        if (rng() % 2) {
            checker.BlockStreamIfNeeded(frame.Get());
            // Adding a key just once makes model.size() the number of held streams, which the
            // final count relies on.
            if (f.FrameKind == 1 && f.GopFlag != 0 && find(k) == model.end()) model.push_back(k);
        } else {
            // The model is updated before the checker is asked, so both have dropped an ended key
            // when the next step begins.
            int expected = 1;
            const auto it = find(k);
            if (it != model.end() && f.FrameKind != 2) {
                if (f.GopFlag == 0 || f.FrameType != 2)
                    expected = 0;
                else
                    model.erase(it);
            }
            ASSERT_EQ(checker.CanPushTheStream(frame.Get()), expected) << "step " << step;
        }
    }
    // Streams may repeat in the list; count the distinct keys held.
    std::vector<Key> distinct;
    for (const FrameFields& s : streams)
        if (std::find(distinct.begin(), distinct.end(), keyOf(s)) == distinct.end()) distinct.push_back(keyOf(s));
    size_t held = 0;
    for (const Key& k : distinct) {
        FrameFields f;
        std::copy(k.begin(), k.begin() + 16, f.Id);
        f.Index = k[16];
        held += IsHeld(checker, f) ? 1 : 0;
    }
    // The steps test just the stream drawn each time; this count also covers keys that were
    // wrongly kept or lost without being drawn again.
    EXPECT_EQ(held, model.size());
    EXPECT_GT(model.size(), 0u);
}

TEST(GopCheckerTest, CopyAndAssignment) {
    const FrameFields a = Fields(0, 0, 0, 1, 0), b = Fields(0, 0, 0, 2, 0);
    GopChecker source;
    source.BlockStreamIfNeeded(Starter(a).Get());

    GopChecker copy(source);
    EXPECT_TRUE(IsHeld(copy, a));
    copy.CanPushTheStream(Ender(a).Get());
    EXPECT_FALSE(IsHeld(copy, a));
    EXPECT_TRUE(IsHeld(source, a));  // the copy's set is its own

    GopChecker target;
    target.BlockStreamIfNeeded(Starter(b).Get());
    // target held b alone, so finding a but not b shows replacement rather than a merge.
    target = source;  // replaces the held set
    EXPECT_TRUE(IsHeld(target, a));
    EXPECT_FALSE(IsHeld(target, b));
    target.BlockStreamIfNeeded(Starter(b).Get());
    EXPECT_FALSE(IsHeld(source, b));

    GopChecker& self = target;
    // target now holds both a and b; an assignment that cleared the set before copying from itself
    // would lose them.
    target = self;
    EXPECT_TRUE(IsHeld(target, a));
    EXPECT_TRUE(IsHeld(target, b));
}

// Threads share one checker, each with streams of its own (and so a known outcome) interleaved in
// one key space, so that inserts and removals of different threads meet in the same set.
TEST(GopCheckerTest, ConcurrentStreams) {
    constexpr int kThreads = 8, kStreams = 32, kRounds = 300;
    GopChecker checker;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (int s = 0; s < kStreams; ++s) {
                    FrameFields f;
                    f.Id[0] = static_cast<unsigned char>(s);
                    f.Id[15] = static_cast<unsigned char>(t);
                    // Even rounds use index 0 and odd ones index 1, so each thread has two keys
                    // per identifier.
                    f.Index = static_cast<unsigned char>(round % 2);
                    checker.BlockStreamIfNeeded(Starter(f).Get());
                    // No other thread uses this key, so the hold just started must still be there.
                    if (checker.CanPushTheStream(Probe(f).Get()) != 0) ++failures;
                    FrameFields delta = f;
                    delta.FrameKind = 2;
                    if (checker.CanPushTheStream(Make(delta).Get()) != 1) ++failures;
                    // Every third round leaves its hold in place: round 2 keeps index 0 held until
                    // round 4, whose start adds nothing and whose ending frame removes it.
                    if (round % 3 != 2 && checker.CanPushTheStream(Ender(f).Get()) != 1) ++failures;
                    if (round % 3 != 2 && checker.CanPushTheStream(Probe(f).Get()) != 1) ++failures;
                }
        });
    // The threads use the checker and the counter by reference, so they must finish before either
    // is read or destroyed.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // Rounds 298 (index 0) and 299 (index 1) decide each stream's final state: 298 % 3 == 1 ends
    // the hold, 299 % 3 == 2 keeps it.
    for (int t = 0; t < kThreads; ++t)
        for (int s = 0; s < kStreams; ++s) {
            FrameFields f;
            f.Id[0] = static_cast<unsigned char>(s);
            f.Id[15] = static_cast<unsigned char>(t);
            f.Index = 0;
            EXPECT_FALSE(IsHeld(checker, f));
            f.Index = 1;
            EXPECT_TRUE(IsHeld(checker, f));
        }
}

}  // namespace
}  // namespace Tarn
