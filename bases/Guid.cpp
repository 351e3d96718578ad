#include <tarn/Guid.h>

#include <cstring>

namespace Tarn {

// The forms taking a std::wstring stay exported for modules built before the text could be a view.
bool Guid::TryParse(const std::wstring& text, Guid& out) { return TryParse(std::wstring_view(text), out); }

Guid Guid::FromString(const std::wstring& text) { return FromString(std::wstring_view(text)); }

std::wstring Guid::ToString() const {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring s;
    s.reserve(38);
    s += L'{';
    // Byte index of each hex-digit pair in text order, as in TryParse.
    static constexpr int kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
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
