#include <tarn/Text.h>

#include <cstring>
#include <cwchar>

namespace Tarn {

namespace {

// Invalid UTF-8 bytes travel as the lone surrogates U+DC80..U+DCFF and are written back as the
// same bytes, so any narrow path survives a round trip.
constexpr char32_t kEscapeBase = 0xDC00;

// Where wchar_t has 16 bits, a code point above U+FFFF becomes a surrogate pair: U+1F600 less
// 0x10000 is 0xF600, which gives D83D and DE00.
void AppendCodePoint(std::wstring& out, char32_t cp) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(cp);
}

}  // namespace

namespace {

using NarrowFacet = std::codecvt<wchar_t, char, std::mbstate_t>;

// Converts text holding no NUL byte, keeping every byte the facet cannot convert.
void AppendConverted(std::wstring& out, const NarrowFacet& facet, const char* from, const char* const end) {
    constexpr size_t kChunk = 256;
    wchar_t buffer[kChunk];
    while (from < end) {
        // A sequence cut off by the end of the text may be taken into the state, consumed but never
        // converted: then convert again without the last bytes, until the state is clear, and keep
        // those bytes below.
        const char* stop = end;
        const char* next = from;
        wchar_t* to = buffer;
        NarrowFacet::result r = NarrowFacet::ok;
        for (;;) {
            std::mbstate_t state{};
            r = facet.in(state, from, stop, next, buffer, buffer + kChunk, to);
            if (r != NarrowFacet::ok && r != NarrowFacet::partial) break;
            if (next != stop || std::mbsinit(&state) || stop == from) break;
            --stop;
        }
        if (r == NarrowFacet::noconv) {
            for (; from < end; ++from) out += static_cast<wchar_t>(static_cast<unsigned char>(*from));
            return;
        }
        out.append(buffer, static_cast<size_t>(to - buffer));
        const bool progressed = next != from;
        from = next;
        if (progressed && from < stop && r != NarrowFacet::error) continue;  // the output buffer was full
        if (from == end) return;
        // A byte the locale cannot convert (or one of an incomplete sequence): keep it.
        out += static_cast<wchar_t>(static_cast<unsigned char>(*from));
        ++from;
    }
}

}  // namespace

std::wstring mbs_to_tcs(const std::string& text, const std::locale& locale) {
    std::wstring out;
    try {
        out.reserve(text.size());
        const NarrowFacet& facet = std::use_facet<NarrowFacet>(locale);
        // The NUL byte is the null character in every locale; the pieces between are converted on
        // their own, so that no sequence cut off by a NUL is lost.
        const char* from = text.data();
        const char* const end = from + text.size();
        while (from < end) {
            const void* nul = std::memchr(from, 0, static_cast<size_t>(end - from));
            const char* stop = nul != nullptr ? static_cast<const char*>(nul) : end;
            AppendConverted(out, facet, from, stop);
            if (stop == end) break;
            out += L'\0';
            from = stop + 1;
        }
    } catch (...) {
        out.clear();
        for (unsigned char c : text) out += static_cast<wchar_t>(c);
    }
    return out;
}

std::wstring tcs_to_wcs(const std::wstring& text, const std::locale&) { return text; }

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        size_t len = 0;
        char32_t cp = 0;
        // Smallest code point that needs this length. It rejects overlong forms: C0 AF decodes to
        // 0x2F, below 0x80, so both bytes are escaped.
        char32_t min = 0;
        if (c < 0x80) {
            out += static_cast<wchar_t>(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        }
        // len is still 0 for a stray continuation byte or an impossible lead byte. The length test
        // comes first so that the loop never reads past the end.
        bool valid = len != 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Encoded surrogates are refused too; otherwise an encoded U+DC80 would look like an
        // escaped byte on the way back.
        valid = valid && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (valid) {
            AppendCodePoint(out, cp);
            i += len;
        } else {
            out += static_cast<wchar_t>(kEscapeBase + c);
            // Only one byte is given up, and the next is judged afresh: E2 41 becomes U+DCE2 and
            // "A".
            ++i;
        }
    }
    return out;
}

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            cp &= 0xFFFF;
            // Pairs are joined before the escape test below, so the low half of a real pair is not
            // mistaken for an escaped byte. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
                const char32_t lo = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (lo >= 0xDC00 && lo < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    ++i;
                }
            }
        }
        // The range starts at 0x80 because bytes below that are never escaped.
        if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) {
            out += static_cast<char>(cp - kEscapeBase);  // an escaped raw byte
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // U+00E9 becomes C3 A9: the top bits 3 go into the lead byte, the low six bits 0x29
            // into the next.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000 || cp > 0x10FFFF) {
            // A surrogate that is neither paired nor an escape has no UTF-8 form and becomes
            // U+FFFD.
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace Tarn
