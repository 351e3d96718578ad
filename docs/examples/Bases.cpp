// The base library: identifiers, locks and digests.
#include <tarn/Bases.h>

#include "Check.h"

int main() {
    //! [guid]
    const Tarn::Guid id = Tarn::Guid::FromString(L"{E4069A28-BB6E-4776-AF24-163DC7802B7F}");
    const bool same = id.ToString() == L"{E4069A28-BB6E-4776-AF24-163DC7802B7F}";  // true
    const bool firstByte = id.Bytes[0] == 0x28;  // the first group is little-endian
    //! [guid]
    EXAMPLE_CHECK(same && firstByte);
    EXAMPLE_CHECK(Tarn::Guid::FromString(L"not an identifier").IsNull());

    //! [digest]
    Tarn::Crypto* sha256 = Tarn::CreateCrypto(Tarn::Crypto::Type{Tarn::Crypto::Sha256});
    unsigned long long state = 0;  // a new computation
    unsigned char* code = nullptr;
    size_t codeSize = 0;
    const int ok = sha256->Digest("abc", 3, &state, code, codeSize);  // the last (only) call
    // ... use the 32 bytes of code ...
    delete[] code;                  // the caller's array
    sha256->ReleaseState(state);
    Tarn::DestroyCrypto(sha256);    // sha256 is null afterwards
    //! [digest]
    EXAMPLE_CHECK(ok != 0 && codeSize == 32 && sha256 == nullptr);

    //! [lock]
    Tarn::Cs lock;
    {
        Tarn::CsLocker hold(lock);  // re-entrant: the holding thread may lock again
        lock.Lock();
        lock.Unlock();
    }                               // released here
    //! [lock]
    return 0;
}
