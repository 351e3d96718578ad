/*
 * Implements the text helpers that the subcommands share for JSON output, UTF-8 conversion and
 * lower-casing.
 */
#include "Command.h"

#include <tarn/Text.h>

#include <cstdio>

namespace tarn_tool {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string Narrow(const std::wstring& text) { return Tarn::WideToUtf8(text); }

// Independent of the locale; bytes outside A to Z stay as they are.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace tarn_tool
