// Video-analytics classes for plugin modules and their hosts to build on; the library declares no
// operations of theirs beyond the destructor.
#pragma once

#include <tarn/Config.h>

namespace Tarn {

class TARN_API MotionDetector {
public:
    MotionDetector();
    MotionDetector(const MotionDetector&);
    MotionDetector& operator=(const MotionDetector&);
    virtual ~MotionDetector();
};

class TARN_API ObjectSearcher {
public:
    ObjectSearcher();
    ObjectSearcher(const ObjectSearcher&);
    ObjectSearcher& operator=(const ObjectSearcher&);
    virtual ~ObjectSearcher();
};

class TARN_API ObjectWatcher {
public:
    ObjectWatcher();
    ObjectWatcher(const ObjectWatcher&);
    ObjectWatcher& operator=(const ObjectWatcher&);
    virtual ~ObjectWatcher();
};

class TARN_API PrivacyZone {
public:
    PrivacyZone();
    PrivacyZone(const PrivacyZone&);
    PrivacyZone& operator=(const PrivacyZone&);
    virtual ~PrivacyZone();
};

}  // namespace Tarn
