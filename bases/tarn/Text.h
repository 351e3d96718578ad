/// @file
/// Text conversions.
#pragma once

#include <tarn/BasesConfig.h>

#include <locale>
#include <string>

namespace Tarn {

/// Narrow text to wide text by the locale's rules. Bytes the locale cannot convert are kept one
/// byte to one character (the byte's value), never dropped. Never throws.
/// @param text    narrow text in the locale's encoding
/// @param locale  the conversion rules (by default the global locale)
TARN_BASES_API std::wstring mbs_to_tcs(const std::string& text, const std::locale& locale = std::locale());

/// The library's text type is already wide: returns the same text.
/// @param text    wide text
/// @param locale  not used
TARN_BASES_API std::wstring tcs_to_wcs(const std::wstring& text, const std::locale& locale = std::locale());

/// Wide text to UTF-8, the form of paths on POSIX. A character that stands for a byte kept by
/// Utf8ToWide is written back as that byte, so every narrow path survives the round trip.
TARN_BASES_API std::string WideToUtf8(const std::wstring& text);
/// UTF-8 to wide text. Invalid UTF-8 bytes are kept one byte to one character (the byte's value).
TARN_BASES_API std::wstring Utf8ToWide(const std::string& text);

}  // namespace Tarn
