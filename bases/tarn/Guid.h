/// @file
/// 16-byte identifier.
#pragma once

#include <tarn/BasesConfig.h>

#include <string>
#include <string_view>

namespace Tarn {

/// A 16-byte identifier (plugin, plugin kind, stream). Its bytes are in memory order; it is standard
/// layout and trivially copyable, so it may be copied to and from raw records with memcpy. A
/// default-initialised Guid is all zero (the null Guid). A value type: no locks, no shared state.
class TARN_BASES_API Guid {
public:
    unsigned char Bytes[16] = {};  ///< The identifier's bytes in memory order.

    /// The null (all-zero) Guid.
    constexpr Guid() = default;

    /// Parses the registry text form "{E4069A28-BB6E-4776-AF24-163DC7802B7F}": the first three
    /// groups are the little-endian 32-, 16- and 16-bit fields, the last two groups the remaining
    /// bytes in order. Braces are optional on input and hex digits may be of either case. Usable in
    /// constant expressions:
    /// @code
    /// constexpr Tarn::Guid id = Tarn::Guid::FromString(L"{E4069A28-BB6E-4776-AF24-163DC7802B7F}");
    /// @endcode
    /// @return the identifier, or the null Guid for text that is not such a form
    static constexpr Guid FromString(std::wstring_view text);
    /// FromString of a NUL-terminated text (not null).
    static constexpr Guid FromString(const wchar_t* text) { return FromString(std::wstring_view(text)); }
    /// FromString of a string (the form of earlier releases, kept exported).
    static Guid FromString(const std::wstring& text);
    /// Parses as FromString, reporting success.
    /// @param text  the registry text form
    /// @param out   receives the identifier; left as it was on failure
    /// @return true when the text was such a form
    static constexpr bool TryParse(std::wstring_view text, Guid& out);
    /// TryParse of a NUL-terminated text (not null).
    static constexpr bool TryParse(const wchar_t* text, Guid& out) { return TryParse(std::wstring_view(text), out); }
    /// TryParse of a string (the form of earlier releases, kept exported).
    static bool TryParse(const std::wstring& text, Guid& out);
    /// The registry text form, with braces and upper-case hex digits (38 characters).
    std::wstring ToString() const;

    /// Orders by the 16 bytes in memory order as unsigned values: negative, 0 or positive.
    int Compare(const Guid& other) const;
    /// Non-zero when the two identifiers are equal.
    int Test(const Guid& other) const;
    /// True for the all-zero Guid.
    bool IsNull() const;

    /// Compare() < 0.
    bool operator<(const Guid& other) const { return Compare(other) < 0; }
    /// Compare() == 0.
    bool operator==(const Guid& other) const { return Compare(other) == 0; }
    /// Compare() != 0.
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
