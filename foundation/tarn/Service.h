/// @file
/// Base classes of the product's services: a thread-backed service and one with a reference count.
#pragma once

#include <tarn/Config.h>
#include <tarn/Cs.h>
#include <tarn/Thread.h>

namespace Tarn {

/// An abstract service running on a thread of its own (see Thread). A concrete service implements the
/// four operations below and OnThreadEntry, and stops its thread before its own destructor ends.
/// Virtual slots: the destructor, StopThread, OnPreThreadStart, OnThreadEntry, Start, Stop, Pause, Resume.
class TARN_API RawService : public Thread {
public:
    /// A copy is a service object of its own whose thread is not running.
    RawService(const RawService& other);
    /// Copies nothing of the thread; returns *this.
    RawService& operator=(const RawService& other);
    ~RawService() override;  ///< The subclass has stopped the thread already.

    /// Starts the service; a result code (<tarn/Result.h>), ResultSucceeded on success.
    virtual int Start() = 0;
    /// Stops the service; a result code.
    virtual int Stop() = 0;
    /// Pauses the service; a result code.
    virtual int Pause() = 0;
    /// Resumes a paused service; a result code.
    virtual int Resume() = 0;

protected:
    /// A service whose thread is not running.
    RawService();
};

/// A service with a reference count, guarded by a lock of the object's own. The count starts at 0,
/// moves only through AddRef and Release and never goes below 0; nothing here deletes the object:
/// an owner that sees Release return 0 decides what happens to it.
///
/// Thread safety: AddRef, Release and GetRef may be called from any thread.
class TARN_API Service : public RawService {
public:
    /// A copy takes the count's value and has a lock of its own.
    Service(const Service& other);
    /// Takes the source's count; the lock stays this object's own. Returns *this.
    Service& operator=(const Service& other);
    ~Service() override;  ///< Deletes nothing but the lock.

    /// Adds 1 to the count; the new count.
    virtual unsigned long long AddRef();
    /// Subtracts 1 unless the count is 0; the count after the call.
    virtual unsigned long long Release();
    /// The current count.
    unsigned long long GetRef() const;

protected:
    /// A service with a count of 0.
    Service();
    /// The lock that guards the count, for a subclass that needs several count operations as one.
    const Cs& GetRefLock() const { return lock_; }

private:
    unsigned long long refCount_;
    Cs lock_;
};

}  // namespace Tarn
