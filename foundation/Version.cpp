#include <tarn/Version.h>

namespace Tarn {

Version GetVersion() { return {TARN_VERSION_MAJOR, TARN_VERSION_MINOR, TARN_VERSION_PATCH}; }

const char* GetVersionString() { return TARN_VERSION_STRING; }

}  // namespace Tarn
