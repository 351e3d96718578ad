#include <tarn/Service.h>

namespace Tarn {

RawService::RawService() = default;
RawService::RawService(const RawService& other) : Thread(other) {}

RawService& RawService::operator=(const RawService& other) {
    Thread::operator=(other);
    return *this;
}

RawService::~RawService() = default;

Service::Service() : refCount_(0) {}

// The source's count is read under the source's lock; the copy's lock is a new one.
Service::Service(const Service& other) : RawService(other), refCount_(other.GetRef()) {}

Service& Service::operator=(const Service& other) {
    RawService::operator=(other);
    // One lock at a time, so two objects assigned to each other from two threads cannot deadlock.
    const unsigned long long count = other.GetRef();
    CsLocker lock(lock_);
    refCount_ = count;
    return *this;
}

Service::~Service() = default;

unsigned long long Service::AddRef() {
    CsLocker lock(lock_);
    return ++refCount_;
}

unsigned long long Service::Release() {
    lock_.Lock();
    if (refCount_ != 0) --refCount_;
    const unsigned long long count = refCount_;
    lock_.Unlock();
    return count;
}

unsigned long long Service::GetRef() const {
    CsLocker lock(lock_);
    return refCount_;
}

}  // namespace Tarn
