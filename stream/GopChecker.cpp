/*
 * Keeps a sorted list of held streams, keyed by StreamId and then StreamIndex, and decides whether
 * a record may be pushed. BlockStreamIfNeeded adds a hold; CanPushTheStream then refuses that
 * stream's records until one that begins a new group lifts it. Both work on held_ under lock_.
 */
#include <tarn/GopChecker.h>

#include <algorithm>

namespace Tarn {

GopChecker::GopChecker() = default;
GopChecker::GopChecker(const GopChecker& other) : held_(other.held_) {}
GopChecker::~GopChecker() = default;

GopChecker& GopChecker::operator=(const GopChecker& other) {
    if (this != &other) held_ = other.held_;
    return *this;
}

GopChecker::Key GopChecker::KeyOf(const Stream& stream) {
    return Key{stream.StreamId, stream.StreamIndex};
}

bool GopChecker::Less(const Key& a, const Key& b) {
    const int c = a.Id.Compare(b.Id);
    return c != 0 ? c < 0 : a.Index < b.Index;
}

int GopChecker::CanPushTheStream(const Stream* stream) {
    CsLocker guard(lock_);
    const Key key = KeyOf(*stream);
    const auto it = std::lower_bound(held_.begin(), held_.end(), key, Less);
    if (it == held_.end() || Less(key, *it)) return 1;  // not held
    // Records of this kind pass during a hold and leave it in place.
    if (stream->FrameKind == 2) return 1;
    if (stream->GopFlag == 0 || stream->FrameType != 2) return 0;
    held_.erase(it);  // a new group of pictures begins: the hold ends
    return 1;
}

void GopChecker::BlockStreamIfNeeded(const Stream* stream) {
    CsLocker guard(lock_);
    if (stream->FrameKind != 1 || stream->GopFlag == 0) return;
    const Key key = KeyOf(*stream);
    const auto it = std::lower_bound(held_.begin(), held_.end(), key, Less);
    // Inserting at the found position keeps held_ sorted, as both searches need, and without
    // duplicates.
    if (it == held_.end() || Less(key, *it)) held_.insert(it, key);
}

}  // namespace Tarn
