// Text conversions.
#pragma once

#include <tarn/BasesConfig.h>

#include <locale>
#include <string>

namespace Tarn {

// Narrow text to wide text by the locale's rules. Bytes the locale cannot convert are kept one
// byte to one character (the byte's value), never dropped. Never throws.
TARN_BASES_API std::wstring mbs_to_tcs(const std::string& text, const std::locale& locale = std::locale());

// The library's text type is already wide: returns the same text.
TARN_BASES_API std::wstring tcs_to_wcs(const std::wstring& text, const std::locale& locale = std::locale());

// Paths are UTF-8 on POSIX. Invalid UTF-8 bytes are kept one byte to one character (and written
// back as the same byte), so every narrow path survives the round trip.
TARN_BASES_API std::string WideToUtf8(const std::wstring& text);
TARN_BASES_API std::wstring Utf8ToWide(const std::string& text);

}  // namespace Tarn
