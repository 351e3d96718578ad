// 16-byte identifier.
#pragma once

#include <tarn/BasesConfig.h>

#include <string>
#include <string_view>

namespace Tarn {

// The identifier's bytes in memory order; standard layout and trivially copyable, so it may be
// copied to and from raw records with memcpy. A default-initialised Guid is all zero.
class TARN_BASES_API Guid {
public:
    unsigned char Bytes[16] = {};

    constexpr Guid() = default;

    // Registry text form "{E4069A28-BB6E-4776-AF24-163DC7802B7F}": the first three groups are the
    // little-endian 32-, 16- and 16-bit fields, the last two groups the remaining bytes in order.
    // Braces are optional on input and hex digits may be of either case; text that is not such a
    // form gives the all-zero Guid. Usable in constant expressions:
    //   constexpr Tarn::Guid id = Tarn::Guid::FromString(L"{...}");
    static constexpr Guid FromString(std::wstring_view text);
    static constexpr Guid FromString(const wchar_t* text) { return FromString(std::wstring_view(text)); }
    static Guid FromString(const std::wstring& text);
    // Same, reporting success; out is left as it was on failure.
    static constexpr bool TryParse(std::wstring_view text, Guid& out);
    static constexpr bool TryParse(const wchar_t* text, Guid& out) { return TryParse(std::wstring_view(text), out); }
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

private:
    static constexpr int HexValue(wchar_t c) {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        return -1;
    }
};

static_assert(sizeof(Guid) == 16, "Guid must be exactly 16 bytes");

constexpr bool Guid::TryParse(std::wstring_view text, Guid& out) {
    // Byte index of each hex-digit pair in text order: the first three groups are little-endian.
    constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    if (text.size() == 38 && text.front() == L'{' && text.back() == L'}') text = text.substr(1, 36);
    if (text.size() != 36) return false;
    Guid g;
    size_t pos = 0;
    for (int i = 0; i < 16; ++i) {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
            if (text[pos] != L'-') return false;
            ++pos;
        }
        const int hi = HexValue(text[pos]);
        const int lo = HexValue(text[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        g.Bytes[order[i]] = static_cast<unsigned char>(hi * 16 + lo);
        pos += 2;
    }
    out = g;
    return true;
}

constexpr Guid Guid::FromString(std::wstring_view text) {
    Guid g;
    TryParse(text, g);
    return g;
}

}  // namespace Tarn
