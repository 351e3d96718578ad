/// @file
/// Re-entrant lock and its scope guard.
#pragma once

#include <tarn/BasesConfig.h>

#include <memory>

namespace Tarn {

/// A mutual-exclusion lock that the holding thread may take again; it is free once released as
/// often as taken. Copying a Cs gives a new, unlocked lock.
///
/// Thread safety: Lock and Unlock may be called from any thread; construction, copying and
/// destruction are not synchronised (destroy a Cs only while no thread holds or waits for it).
class TARN_BASES_API Cs {
public:
    /// An unlocked lock.
    Cs();
    /// A new, unlocked lock; nothing of the source is taken.
    Cs(const Cs&);
    /// Keeps this object's own lock, held or not; returns *this.
    Cs& operator=(const Cs&);  // keeps this object's own lock
    /// Releases the lock's resources; the lock must be free.
    ~Cs();

    /// Waits until the lock is free or already held by the calling thread, then takes it once more.
    void Lock() const;
    /// Releases one Lock of the calling thread; only the holding thread may call it.
    void Unlock() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Holds a Cs from construction to destruction (one Lock, one Unlock).
class TARN_BASES_API CsLocker {
public:
    /// Takes @p cs; it must outlive the locker.
    explicit CsLocker(const Cs& cs);
    /// Releases the lock taken by the constructor.
    ~CsLocker();
    CsLocker(const CsLocker&) = delete;             ///< Not copyable.
    CsLocker& operator=(const CsLocker&) = delete;  ///< Not copyable.

private:
    const Cs& cs_;
};

}  // namespace Tarn
