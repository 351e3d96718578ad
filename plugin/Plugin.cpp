/*
 * Defines the construction, copying and destruction of the plugin base classes, which carry no
 * state from one object to another here. DeintFilter also reports its type identifier, the way a
 * caller holding only a base reference can tell its kind.
 */
#include <tarn/Analytics.h>
#include <tarn/DeintFilter.h>
#include <tarn/Plugin.h>

namespace Tarn {

Plugin::Plugin() = default;
Plugin::Plugin(const Plugin&) {}
Plugin& Plugin::operator=(const Plugin&) { return *this; }
Plugin::~Plugin() = default;

DeintFilter::DeintFilter() = default;
// Naming the base passes other on, though Plugin's copy constructor takes nothing from it.
DeintFilter::DeintFilter(const DeintFilter& other) : Plugin(other) {}
DeintFilter& DeintFilter::operator=(const DeintFilter&) { return *this; }
DeintFilter::~DeintFilter() = default;
// Nothing is held at this level, so there is nothing to release; the object itself is not deleted.
void DeintFilter::Destroy() {}
void DeintFilter::GetPluginTypeId(Guid& id) { id = DeintFilterPluginTypeId; }

// NOLINTBEGIN(bugprone-macro-parentheses): the argument is a class name.
#define TARN_STATELESS_CLASS(Name)                             \
    Name::Name() = default;                                    \
    Name::Name(const Name&) {}                                 \
    Name& Name::operator=(const Name&) { return *this; }       \
    Name::~Name() = default;

TARN_STATELESS_CLASS(MotionDetector)
TARN_STATELESS_CLASS(ObjectSearcher)
TARN_STATELESS_CLASS(ObjectWatcher)
TARN_STATELESS_CLASS(PrivacyZone)
// NOLINTEND(bugprone-macro-parentheses)

#undef TARN_STATELESS_CLASS

}  // namespace Tarn
