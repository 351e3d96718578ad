// Thread object that a subclass completes.
#pragma once

#include <tarn/BasesConfig.h>

#include <memory>

namespace Tarn {

class TARN_BASES_API Thread {
public:
    Thread();
    // A copy is a thread object of its own that is not running.
    Thread(const Thread&);
    Thread& operator=(const Thread&);
    // A subclass stops its thread before its own destructor ends; this destructor only waits for a
    // thread that is still running.
    virtual ~Thread();

    // Calls OnPreThreadStart on the caller's thread and starts the thread only when it returns
    // non-zero. Returns 1 when started, 0 otherwise (also when already running).
    int StartThread();
    // Asks the thread to stop and waits up to timeoutMs (0xFFFFFFFF: without limit); with force
    // non-zero it then waits until the thread has ended. A thread is never killed.
    virtual void StopThread(unsigned int timeoutMs, int force);
    int IsThreadRunning() const;

protected:
    int IsStopRequested() const;
    virtual int OnPreThreadStart();
    virtual unsigned int OnThreadEntry() = 0;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace Tarn
