// Re-entrant lock and its scope guard.
#pragma once

#include <tarn/BasesConfig.h>

#include <memory>

namespace Tarn {

// A mutual-exclusion lock that the holding thread may take again; it is free once released as
// often as taken. Copying a Cs gives a new, unlocked lock.
class TARN_BASES_API Cs {
public:
    Cs();
    Cs(const Cs&);
    Cs& operator=(const Cs&);  // keeps this object's own lock
    ~Cs();

    void Lock() const;
    void Unlock() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Holds a Cs from construction to destruction.
class TARN_BASES_API CsLocker {
public:
    explicit CsLocker(const Cs& cs);
    ~CsLocker();
    CsLocker(const CsLocker&) = delete;
    CsLocker& operator=(const CsLocker&) = delete;

private:
    const Cs& cs_;
};

}  // namespace Tarn
