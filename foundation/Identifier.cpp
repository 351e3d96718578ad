#include <tarn/Identifier.h>

#include <tarn/Cs.h>

namespace Tarn {

namespace {

// Constructed while the library is loaded, destroyed when it is unloaded.
const Cs gIdLock;
unsigned long long gIdCounter = 1000;

}  // namespace

unsigned long long CreateMediaId() {
    CsLocker lock(gIdLock);
    return ++gIdCounter;
}

unsigned long long CreateHandle() { return CreateMediaId(); }

void DestroyMediaId(unsigned long long& id) {
    if (id != 0) id = 0;
}

void DestroyHandle(unsigned long long& id) { DestroyMediaId(id); }

}  // namespace Tarn
