/*
 * Wraps a recursive mutex, so the thread that holds it may lock again if it unlocks as often; a
 * copy gets its own mutex, and assignment leaves both as they are.
 */
#include <tarn/Cs.h>

#include <mutex>

namespace Tarn {

struct Cs::Impl {
    std::recursive_mutex mutex;
};

Cs::Cs() : impl_(std::make_unique<Impl>()) {}
Cs::Cs(const Cs&) : impl_(std::make_unique<Impl>()) {}
Cs& Cs::operator=(const Cs&) { return *this; }
Cs::~Cs() = default;

void Cs::Lock() const { impl_->mutex.lock(); }
void Cs::Unlock() const { impl_->mutex.unlock(); }

CsLocker::CsLocker(const Cs& cs) : cs_(cs) { cs_.Lock(); }
CsLocker::~CsLocker() { cs_.Unlock(); }

}  // namespace Tarn
