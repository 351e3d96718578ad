// 16-byte identifier.
#pragma once

#include <tarn/BasesConfig.h>

#include <string>

namespace Tarn {

// The identifier's bytes in memory order; standard layout and trivially copyable, so it may be
// copied to and from raw records with memcpy. A default-initialised Guid is all zero.
class TARN_BASES_API Guid {
public:
    unsigned char Bytes[16] = {};

    Guid() = default;

    // Registry text form "{E4069A28-BB6E-4776-AF24-163DC7802B7F}": the first three groups are the
    // little-endian 32-, 16- and 16-bit fields, the last two groups the remaining bytes in order.
    // Braces are optional on input and hex digits may be of either case; text that is not such a
    // form gives the all-zero Guid.
    static Guid FromString(const std::wstring& text);
    // Same, reporting success.
    static bool TryParse(const std::wstring& text, Guid& out);
    std::wstring ToString() const;

    // Orders by the 16 bytes in memory order as unsigned values: negative, 0 or positive.
    int Compare(const Guid& other) const;
    // Non-zero when the two identifiers are equal.
    int Test(const Guid& other) const;
    bool IsNull() const;

    bool operator<(const Guid& other) const { return Compare(other) < 0; }
    bool operator==(const Guid& other) const { return Compare(other) == 0; }
    bool operator!=(const Guid& other) const { return Compare(other) != 0; }
};

static_assert(sizeof(Guid) == 16, "Guid must be exactly 16 bytes");

}  // namespace Tarn
