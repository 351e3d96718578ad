/// @file
/// Holds a stream's frames back, once it has been put on hold, until it can resume at a new group of
/// pictures.
#pragma once

#include <tarn/Config.h>
#include <tarn/Cs.h>
#include <tarn/Guid.h>
#include <tarn/Stream.h>

#include <vector>

namespace Tarn {

/// Keeps the set of streams on hold, each known by its stream key (StreamId and StreamIndex). Both
/// operations may be called from any thread; each holds the checker's lock for its whole length.
/// Construction, copying, assignment and destruction are not synchronised.
class TARN_API GopChecker {
public:
    /// A checker with no stream on hold.
    GopChecker();
    /// The copy has the source's held streams and a lock of its own.
    GopChecker(const GopChecker& other);
    /// Takes the source's held streams; the lock stays this object's own.
    GopChecker& operator=(const GopChecker& other);
    ~GopChecker();  ///< Forgets the held streams.

    /// 1 when the frame may be passed on, 0 when it is held back. A held stream resumes at a frame
    /// whose FrameKind is not 2, whose GopFlag is set and whose FrameType is 2 (and is no longer
    /// held); FrameKind 2 frames always pass. The stream must not be null.
    int CanPushTheStream(const Stream* stream);
    /// Puts the frame's stream on hold when FrameKind is 1 and GopFlag is set. The stream must not
    /// be null.
    void BlockStreamIfNeeded(const Stream* stream);

private:
    struct Key {
        Guid Id;
        unsigned char Index;
    };
    static Key KeyOf(const Stream& stream);
    static bool Less(const Key& a, const Key& b);

    std::vector<Key> held_;  // sorted by Less, each key once
    Cs lock_;
};

}  // namespace Tarn
