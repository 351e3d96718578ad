// Identifiers and a thread-backed service.
#include <tarn/Identifier.h>
#include <tarn/Result.h>
#include <tarn/Service.h>

#include <atomic>

#include "Check.h"

//! [service]
// A service whose thread counts until it is asked to stop.
class Counter : public Tarn::Service {
public:
    ~Counter() override { StopThread(0xFFFFFFFF, 1); }  // stop before this destructor ends

    int Start() override { return StartThread() ? Tarn::ResultSucceeded : Tarn::ResultStartFailed; }
    int Stop() override {
        StopThread(0xFFFFFFFF, 1);
        return Tarn::ResultSucceeded;
    }
    int Pause() override { return Tarn::ResultNotSupported; }
    int Resume() override { return Tarn::ResultNotSupported; }

    std::atomic<unsigned long long> ticks{0};

protected:
    unsigned int OnThreadEntry() override {
        while (!IsStopRequested()) ++ticks;
        return 0;
    }
};
//! [service]

int main() {
    //! [identifiers]
    unsigned long long media = Tarn::CreateMediaId();  // 1001, 1002, ...; never 0
    unsigned long long handle = Tarn::CreateHandle();  // from the same counter
    Tarn::DestroyMediaId(media);                        // media is 0 now
    Tarn::DestroyHandle(handle);
    //! [identifiers]
    EXAMPLE_CHECK(media == 0 && handle == 0);

    //! [use]
    Counter counter;
    counter.AddRef();                   // 1
    const int started = counter.Start();
    const int running = counter.IsThreadRunning();
    counter.Stop();
    const unsigned long long left = counter.Release();  // 0: the owner decides what happens
    //! [use]
    EXAMPLE_CHECK(started == Tarn::ResultSucceeded && running != 0);
    EXAMPLE_CHECK(!counter.IsThreadRunning() && left == 0);
    return 0;
}
