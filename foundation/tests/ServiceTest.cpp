#include <tarn/Result.h>
#include <tarn/Service.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <numeric>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A concrete service whose thread idles until asked to stop.
class IdleService : public Tarn::Service {
public:
    IdleService() = default;
    // The service part only: entered belongs to this object's own thread, which may be running.
    IdleService(const IdleService& other) : Service(other) {}
    IdleService& operator=(const IdleService& other) {
        Service::operator=(other);
        return *this;
    }
    ~IdleService() override { StopThread(0xFFFFFFFFu, 1); }

    int Start() override { return StartThread() ? Tarn::ResultSucceeded : Tarn::ResultStartFailed; }
    int Stop() override {
        StopThread(0xFFFFFFFFu, 1);
        return Tarn::ResultSucceeded;
    }
    int Pause() override { return Tarn::ResultNotSupported; }
    int Resume() override { return Tarn::ResultNotSupported; }

    using Service::GetRefLock;
    int entered = 0;  // read once the thread has ended

protected:
    unsigned int OnThreadEntry() override {
        ++entered;
        while (!IsStopRequested()) std::this_thread::sleep_for(1ms);
        return 0;
    }
};

static_assert(std::is_abstract_v<Tarn::RawService> && std::is_abstract_v<Tarn::Service>);
static_assert(std::is_base_of_v<Tarn::Thread, Tarn::RawService> &&
              std::is_base_of_v<Tarn::RawService, Tarn::Service>);
static_assert(std::has_virtual_destructor_v<Tarn::Service>);

TEST(Service, CountStartsAtZeroAndNeverGoesBelow) {
    IdleService s;
    EXPECT_EQ(s.GetRef(), 0u);
    EXPECT_EQ(s.AddRef(), 1u);
    EXPECT_EQ(s.AddRef(), 2u);
    EXPECT_EQ(s.GetRef(), 2u);
    EXPECT_EQ(s.Release(), 1u);
    EXPECT_EQ(s.Release(), 0u);
    EXPECT_EQ(s.Release(), 0u);
    EXPECT_EQ(s.GetRef(), 0u);
    // Release never deletes: the object is still usable.
    EXPECT_EQ(s.AddRef(), 1u);
}

TEST(Service, CountOperationsAreVirtual) {
    struct Traced : IdleService {
        int adds = 0, releases = 0;
        unsigned long long AddRef() override { return ++adds, IdleService::AddRef(); }
        unsigned long long Release() override { return ++releases, IdleService::Release(); }
    } traced;
    Tarn::Service& base = traced;
    EXPECT_EQ(base.AddRef(), 1u);
    EXPECT_EQ(base.Release(), 0u);
    EXPECT_EQ(traced.adds, 1);
    EXPECT_EQ(traced.releases, 1);
}

TEST(Service, CopyTakesTheCountAndGoesItsOwnWay) {
    IdleService a;
    for (int i = 0; i < 3; ++i) a.AddRef();
    IdleService b(a);
    EXPECT_EQ(b.GetRef(), 3u);
    EXPECT_EQ(b.AddRef(), 4u);
    EXPECT_EQ(a.GetRef(), 3u);

    IdleService c;
    c.AddRef();
    c = a;
    EXPECT_EQ(c.GetRef(), 3u);
    EXPECT_EQ(c.Release(), 2u);
    EXPECT_EQ(a.GetRef(), 3u);

    IdleService& self = a;
    a = self;
    EXPECT_EQ(a.GetRef(), 3u);
}

TEST(Service, CopyHasALockOfItsOwn) {
    IdleService a;
    for (int i = 0; i < 3; ++i) a.AddRef();
    const IdleService copy(a);
    IdleService assigned;
    assigned = a;

    std::future<unsigned long long> blocked;
    {
        Tarn::CsLocker hold(a.GetRefLock());
        // Other threads work on the copies while the original's lock is held.
        auto onCopy = std::async(std::launch::async, [&] { return copy.GetRef(); });
        auto onAssigned = std::async(std::launch::async, [&] { return assigned.AddRef(); });
        ASSERT_EQ(onCopy.wait_for(10s), std::future_status::ready) << "the copy shares the original's lock";
        ASSERT_EQ(onAssigned.wait_for(10s), std::future_status::ready) << "assignment shared the lock";
        EXPECT_EQ(onCopy.get(), 3u);
        EXPECT_EQ(onAssigned.get(), 4u);
        // The original itself is held: another thread waits for it.
        blocked = std::async(std::launch::async, [&] { return a.AddRef(); });
        EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
    }
    EXPECT_EQ(blocked.get(), 4u);

    // And the other way round: holding a copy's lock leaves the original free.
    Tarn::CsLocker hold(copy.GetRefLock());
    auto onOriginal = std::async(std::launch::async, [&] { return a.Release(); });
    ASSERT_EQ(onOriginal.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(onOriginal.get(), 3u);
}

TEST(Service, ConcurrentAddRefAndReleaseKeepTheCountExact) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 5000;
    IdleService s;
    const auto runAll = [&](auto op) {
        std::vector<std::vector<unsigned long long>> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) seen[t].push_back(op());
            });
        for (std::thread& thread : threads) thread.join();
        std::vector<unsigned long long> all;
        for (const auto& v : seen) all.insert(all.end(), v.begin(), v.end());
        std::sort(all.begin(), all.end());
        return all;
    };
    constexpr unsigned long long kTotal = kThreads * kPerThread;
    std::vector<unsigned long long> expected(kTotal);

    // Every AddRef sees a count of its own: together exactly 1 .. total.
    std::iota(expected.begin(), expected.end(), 1ull);
    EXPECT_EQ(runAll([&] { return s.AddRef(); }), expected);
    EXPECT_EQ(s.GetRef(), kTotal);

    // Every Release likewise: total - 1 .. 0.
    std::iota(expected.begin(), expected.end(), 0ull);
    EXPECT_EQ(runAll([&] { return s.Release(); }), expected);
    EXPECT_EQ(s.GetRef(), 0u);

    // Paired AddRef and Release on every thread: each thread holds at most one count, so no Release
    // ever sees 0, no result exceeds the number of threads, and the count ends at 0.
    const auto paired = runAll([&] {
        const unsigned long long added = s.AddRef();
        const unsigned long long released = s.Release();
        return added >= 1 && added <= kThreads && released < kThreads ? 0ull : ~0ull;
    });
    EXPECT_EQ(paired, std::vector<unsigned long long>(kTotal, 0ull));
    EXPECT_EQ(s.GetRef(), 0u);
}

TEST(Service, RunsOnTheBaseThread) {
    IdleService s;
    EXPECT_EQ(s.Start(), Tarn::ResultSucceeded);
    EXPECT_TRUE(s.IsThreadRunning());
    EXPECT_EQ(s.Start(), Tarn::ResultStartFailed);  // already running
    const IdleService copy(s);
    EXPECT_FALSE(copy.IsThreadRunning());
    EXPECT_EQ(s.Stop(), Tarn::ResultSucceeded);
    EXPECT_FALSE(s.IsThreadRunning());
    EXPECT_EQ(s.entered, 1);
    EXPECT_EQ(s.Start(), Tarn::ResultSucceeded);  // and again after a stop
    EXPECT_EQ(s.Stop(), Tarn::ResultSucceeded);
    EXPECT_EQ(s.entered, 2);
}

}  // namespace
