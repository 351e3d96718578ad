/// @file
/// Process-wide 64-bit identifiers for media objects and handles, drawn from one counter.
#pragma once

#include <tarn/Config.h>

namespace Tarn {

/// A new identifier: 1001 for the first call after the library is loaded, then 1002, ...; never 0.
/// Media identifiers and handles come from the same counter, so no two calls of either give the
/// same value. Safe from any number of threads (the counter is guarded by a lock).
TARN_API unsigned long long CreateMediaId();
/// A new handle, from the same counter as CreateMediaId (see there).
TARN_API unsigned long long CreateHandle();
/// Sets the identifier to 0; the value is never issued again.
TARN_API void DestroyMediaId(unsigned long long& id);
/// Sets the handle to 0; the value is never issued again.
TARN_API void DestroyHandle(unsigned long long& id);

}  // namespace Tarn
