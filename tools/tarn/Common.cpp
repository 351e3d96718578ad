/*
 * Makes outside text fit for a terminal or for JSON, names what stops a file from being used as
 * input, and converts between the string and path types the tool uses. Shown and JsonString step
 * through their input alike: SequenceLength decodes one character, IsControl tells whether it
 * needs escaping, and AppendHex writes the escape. InputFileProblem looks at the file's type first
 * and tries to open it only when it is regular. The functions keep no state between calls.
 */
#include "Command.h"

#include <tarn/Text.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tarn_tool {

namespace {

// The length of the UTF-8 sequence at s[i] (one character), or 0 when the byte begins none: the
// strict rules, as the library reads paths (no overlong form, no surrogate, nothing past U+10FFFF).
size_t SequenceLength(const unsigned char* s, size_t n, size_t i, char32_t& cp) {
    const unsigned char c = s[i];
    size_t len = 0;
    char32_t min = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // The lead byte gives the length and its share of the bits; min is the smallest code point
    // that needs that length. A stray continuation byte such as 0x80, or a byte from 0xF8 up,
    // matches no case and leaves len at 0.
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
    // A sequence cut short by the end of the text is refused here, before the loop could read past
    // n.
    if (len == 0 || i + len > n) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // The bytes C0 AF decode to 0x2F, which is below the two-byte minimum 0x80, so this overlong
    // slash is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Takes the decoded character, not a byte: U+0080 to U+009F are two bytes each in UTF-8, and their
// second byte also occurs inside ordinary letters.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

void AppendHex(std::string& out, const char* format, unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, format, value);
    out += buf;
}

}  // namespace

const char kOutputRules[] =
    "Outside text (file, calendar, rule and plugin names, arguments quoted in messages) is printed as it is,\n"
    "except that each byte of a control character (U+0000 to U+001F, U+007F to U+009F) or of invalid UTF-8\n"
    "is shown as \\xHH. With --json the output is valid UTF-8 JSON: control characters are written \\u00XX\n"
    "and each byte of invalid UTF-8 becomes U+FFFD (written \\ufffd).";

std::string Shown(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        char32_t cp = 0;
        const size_t len = SequenceLength(s, n, i, cp);
        if (len != 0 && !IsControl(cp)) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        // U+0085 is valid but a control character, so both its bytes are shown, as \xc2\x85. An
        // invalid byte is passed alone, and decoding starts again at the next one.
        for (size_t k = 0; k < (len != 0 ? len : 1); ++k) AppendHex(out, "\\x%02x", s[i + k]);
        i += len != 0 ? len : 1;
    }
    return out;
}

std::string JsonString(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    std::string out = "\"";
    for (size_t i = 0; i < n;) {
        char32_t cp = 0;
        const size_t len = SequenceLength(s, n, i, cp);
        if (len == 0) {
            out += "\\ufffd";  // a byte that is not UTF-8 text
            ++i;
            continue;
        }
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (IsControl(cp))
                    AppendHex(out, "\\u%04x", static_cast<unsigned>(cp));
                else
                    out.append(text, i, len);
        }
        i += len;
    }
    return out + "\"";
}

std::string InputFileProblem(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(PathOf(path), ec);
    if (ec) {
        if (ec == std::errc::too_many_symbolic_link_levels) return "a loop of symbolic links";
        if (ec == std::errc::permission_denied) return "permission denied";
        if (ec == std::errc::not_a_directory) return "no such file (a part of the path is not a directory)";
        if (ec != std::errc::no_such_file_or_directory) return ec.message();
        // The status call above follows links, so a dangling link also ends up here;
        // symlink_status looks at the link itself and tells the two apart.
        std::error_code linkError;
        if (fs::is_symlink(fs::symlink_status(PathOf(path), linkError))) return "a symbolic link to nothing";
        return "no such file";
    }
    // The type is settled before the open below, because opening a FIFO for reading can wait for a
    // writer.
    switch (status.type()) {
        case fs::file_type::regular: break;
        case fs::file_type::directory: return "is a directory";
        case fs::file_type::fifo: return "not a regular file (a FIFO)";
        case fs::file_type::socket: return "not a regular file (a socket)";
        case fs::file_type::block:
        case fs::file_type::character: return "not a regular file (a device)";
        default: return "not a regular file";
    }
    // Cleared so that a message built after a failed open does not quote an error left by an
    // earlier call.
    errno = 0;
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) return errno == EACCES ? std::string("permission denied") : std::string("cannot open (") + std::strerror(errno) + ")";
    return std::string();
}

std::string Narrow(const std::wstring& text) { return Tarn::WideToUtf8(text); }

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string Lower(std::string text) {
    // Bytes outside A to Z stay as they are, so multi-byte UTF-8 characters survive and the locale
    // plays no part.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace tarn_tool
