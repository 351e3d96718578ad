/// @file
/// Thread object that a subclass completes.
#pragma once

#include <tarn/BasesConfig.h>

#include <memory>

namespace Tarn {

/// A thread that a subclass completes with OnThreadEntry. The subclass's OnThreadEntry polls
/// IsStopRequested and returns when it is non-zero.
///
/// Thread safety: StartThread, StopThread and IsThreadRunning may be called from any thread.
/// A subclass stops its thread (StopThread) before its own destructor ends.
class TARN_BASES_API Thread {
public:
    /// A thread object that is not running.
    Thread();
    /// A copy is a thread object of its own that is not running.
    Thread(const Thread&);
    /// Leaves this object's thread as it is (nothing of a thread is copied); returns *this.
    Thread& operator=(const Thread&);
    /// A subclass stops its thread before its own destructor ends; this destructor only waits for a
    /// thread that is still running.
    virtual ~Thread();

    /// Calls OnPreThreadStart on the caller's thread and starts the thread only when it returns
    /// non-zero. Returns 1 when started, 0 otherwise (also when already running).
    int StartThread();
    /// Asks the thread to stop and waits up to timeoutMs (0xFFFFFFFF: without limit); with force
    /// non-zero it then waits until the thread has ended. A thread is never killed.
    /// @param timeoutMs  the wait in milliseconds, 0xFFFFFFFF for no limit
    /// @param force      non-zero: afterwards wait without limit until the thread has ended
    virtual void StopThread(unsigned int timeoutMs, int force);
    /// Non-zero while the thread runs (from StartThread until OnThreadEntry has returned).
    int IsThreadRunning() const;

protected:
    /// Non-zero once StopThread has asked the thread to stop; OnThreadEntry polls it.
    int IsStopRequested() const;
    /// Called by StartThread on the caller's thread; the thread starts only when it returns
    /// non-zero. The default returns 1.
    virtual int OnPreThreadStart();
    /// The thread's body, run on the new thread; its result is the thread's exit code.
    virtual unsigned int OnThreadEntry() = 0;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace Tarn
