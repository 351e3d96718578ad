/*
 * Converts 16-byte identifiers to and from text and compares them. Parsing and printing share one
 * byte-order table, so printed text parses back to the same bytes.
 */
#include <tarn/Guid.h>

#include <cstring>

namespace Tarn {

namespace {

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Byte index of each hex-digit pair in text order: the first three groups are little-endian.
constexpr int kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

bool Guid::TryParse(const std::wstring& text, Guid& out) {
    std::wstring_view s(text);
    // Braces are optional, but only as a pair: 36 characters without them, 38 with.
    if (s.size() == 38 && s.front() == L'{' && s.back() == L'}') s = s.substr(1, 36);
    if (s.size() != 36) return false;
    Guid g;
    size_t pos = 0;
    for (int i = 0; i < 16; ++i) {
        // Dashes are due before pairs 4, 6, 8 and 10. With 32 digits and 4 dashes, the fixed
        // length of 36 keeps pos + 1 in range.
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
            if (s[pos] != L'-') return false;
            ++pos;
        }
        const int hi = HexValue(s[pos]);
        const int lo = HexValue(s[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        // Text starting "01020304-" stores 01 in Bytes[3] and 04 in Bytes[0].
        g.Bytes[kTextOrder[i]] = static_cast<unsigned char>(hi * 16 + lo);
        pos += 2;
    }
    // Assigned only after the whole text has passed, so a failure leaves out unchanged.
    out = g;
    return true;
}

Guid Guid::FromString(const std::wstring& text) {
    Guid g;
    // On bad text the result is a default-constructed Guid.
    TryParse(text, g);
    return g;
}

std::wstring Guid::ToString() const {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring s;
    s.reserve(38);
    s += L'{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += L'-';
        const unsigned char b = Bytes[kTextOrder[i]];
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    s += L'}';
    return s;
}

int Guid::Compare(const Guid& other) const {
    // Compares stored bytes, not text: the first byte looked at is the fourth pair of the printed
    // form.
    const int c = std::memcmp(Bytes, other.Bytes, sizeof Bytes);  // unsigned byte order
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int Guid::Test(const Guid& other) const { return Compare(other) == 0 ? 1 : 0; }

bool Guid::IsNull() const {
    for (unsigned char b : Bytes)
        if (b) return false;
    return true;
}

}  // namespace Tarn
