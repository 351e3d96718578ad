#include <tarn/Identifier.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Taken during this executable's static initialisation, before any test runs: the first identifiers of
// the process, whichever tests are selected or in whatever order they run. Nothing else in this
// executable issues identifiers before main.
const unsigned long long gFirstMediaId = Tarn::CreateMediaId();
const unsigned long long gFollowingHandle = Tarn::CreateHandle();

TEST(Identifier, FirstAfterLoadIs1001ThenHandle1002) {
    EXPECT_EQ(gFirstMediaId, 1001u);
    EXPECT_EQ(gFollowingHandle, 1002u);
}

TEST(Identifier, BothNamesDrawOnOneCounter) {
    unsigned long long previous = Tarn::CreateHandle();
    for (int i = 0; i < 10; ++i) {
        const unsigned long long next = (i % 2) ? Tarn::CreateHandle() : Tarn::CreateMediaId();
        EXPECT_EQ(next, previous + 1);
        previous = next;
    }
}

TEST(Identifier, DestroySetsZeroAndLeavesTheCounterAlone) {
    const unsigned long long before = Tarn::CreateMediaId();
    unsigned long long id = 1005;
    Tarn::DestroyMediaId(id);
    EXPECT_EQ(id, 0u);
    Tarn::DestroyMediaId(id);
    EXPECT_EQ(id, 0u);
    unsigned long long handle = before;
    Tarn::DestroyHandle(handle);
    EXPECT_EQ(handle, 0u);
    Tarn::DestroyHandle(handle);
    EXPECT_EQ(handle, 0u);
    // A released value is never issued again: the counter simply goes on.
    EXPECT_EQ(Tarn::CreateHandle(), before + 1);
}

TEST(Identifier, ConcurrentCallersNeverCollide) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 20000;
    std::vector<std::vector<unsigned long long>> issued(kThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&issued, t] {
                issued[t].reserve(kPerThread);
                for (int i = 0; i < kPerThread; ++i)
                    issued[t].push_back(t % 2 ? Tarn::CreateHandle() : Tarn::CreateMediaId());
            });
        for (std::thread& thread : threads) thread.join();
    }
    std::vector<unsigned long long> all;
    for (const auto& ids : issued) {
        // Each caller sees its own identifiers grow.
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        all.insert(all.end(), ids.begin(), ids.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an identifier was issued twice";
    EXPECT_GT(all.front(), 1000u);
    // Nobody else issued identifiers meanwhile, so the values are one unbroken run.
    EXPECT_EQ(all.back() - all.front() + 1, all.size());
}

}  // namespace
