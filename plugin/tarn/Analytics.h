/// @file
/// Video-analytics classes for plugin modules and their hosts to build on; the library declares no
/// operations of theirs beyond the destructor.
#pragma once

#include <tarn/Config.h>

namespace Tarn {

/// Base class of the motion detection analytics kind. It holds nothing; a plugin module derives from it.
class TARN_API MotionDetector {
public:
    MotionDetector();                             ///< An empty object.
    MotionDetector(const MotionDetector&);             ///< Nothing to copy.
    MotionDetector& operator=(const MotionDetector&);  ///< Nothing to copy; returns *this.
    virtual ~MotionDetector();                    ///< Virtual: a derived object may be deleted through this class.
};

/// Base class of the object search analytics kind. It holds nothing; a plugin module derives from it.
class TARN_API ObjectSearcher {
public:
    ObjectSearcher();                             ///< An empty object.
    ObjectSearcher(const ObjectSearcher&);             ///< Nothing to copy.
    ObjectSearcher& operator=(const ObjectSearcher&);  ///< Nothing to copy; returns *this.
    virtual ~ObjectSearcher();                    ///< Virtual: a derived object may be deleted through this class.
};

/// Base class of the object watching analytics kind. It holds nothing; a plugin module derives from it.
class TARN_API ObjectWatcher {
public:
    ObjectWatcher();                             ///< An empty object.
    ObjectWatcher(const ObjectWatcher&);             ///< Nothing to copy.
    ObjectWatcher& operator=(const ObjectWatcher&);  ///< Nothing to copy; returns *this.
    virtual ~ObjectWatcher();                    ///< Virtual: a derived object may be deleted through this class.
};

/// Base class of the privacy zones analytics kind. It holds nothing; a plugin module derives from it.
class TARN_API PrivacyZone {
public:
    PrivacyZone();                             ///< An empty object.
    PrivacyZone(const PrivacyZone&);             ///< Nothing to copy.
    PrivacyZone& operator=(const PrivacyZone&);  ///< Nothing to copy; returns *this.
    virtual ~PrivacyZone();                    ///< Virtual: a derived object may be deleted through this class.
};

}  // namespace Tarn
