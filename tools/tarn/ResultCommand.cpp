// tarn result: the names of result codes.
#include "Command.h"

#include <tarn/Result.h>

#include <cstdint>
#include <iostream>

namespace tarn_tool {

namespace {

// A 32-bit result code, decimal or 0x hexadecimal with an optional sign; the same range both ways:
// a signed value (-2147483648, -0x80000000) or the unsigned form of its 32 bits (4294967295 or
// 0xFFFFFFFF for -1, 0x80004005). No white space, no octal.
bool ParseCode(const std::string& text, int& code) {
    // The output parameter is written at the very end, so a caller's value stays untouched when
    // the text is refused.
    size_t i = 0;
    bool negative = false;
    // At most one sign is taken. A second one, as in --1, reaches the digit loop and is refused
    // there.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    // The prefix needs at least one digit after it. A bare 0x stays decimal and fails at the x.
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) base = 16, i += 2;
    // Refuses empty text and a sign on its own.
    if (i == text.size()) return false;
    unsigned long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // 99 is above both bases, so other characters fail the same test as a hexadecimal letter
        // in a decimal number.
        const unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                               : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                               : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                                      : 99;
        if (digit >= base) return false;
        value = value * base + digit;
        // Tested after every digit: value is then at most 32 bits wide before the next step, so
        // the 64-bit product cannot overflow however long the text is.
        if (value > 0xFFFFFFFFull) return false;
    }
    // -2147483648 has the magnitude 0x80000000 and passes; -2147483649 does not.
    if (negative && value > 0x80000000ull) return false;
    // Negation wraps in 64 bits and the cast keeps the low 32: -1 becomes 0xFFFFFFFF. In the other
    // direction 0x80004005 ends as -2147467259.
    const auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
    code = static_cast<int>(bits);
    return true;
}

}  // namespace

Registration AddResultCommand(CLI::App& parent) {
    CLI::App* app = parent.add_subcommand("result", "Name result codes (as logged by the product)");
    auto codes = std::make_shared<std::vector<std::string>>();
    auto json = std::make_shared<bool>(false);
    app->add_option("CODE", *codes, "Result codes, decimal or 0x hexadecimal, signed or as unsigned 32 bits")->required();
    app->add_flag("--json", *json, "Print JSON");
    return {app, [codes, json] {
                // All codes are parsed before anything is printed, so one bad code leaves standard
                // output empty. Rows keep the order and the duplicates of the command line.
                std::vector<std::pair<int, std::string>> rows;
                for (const std::string& text : *codes) {
                    int value = 0;
                    if (!ParseCode(text, value))
                        throw UsageError{"result: '" + text +
                                         "' is not a 32-bit code (decimal or 0x hexadecimal, -2147483648 to 4294967295)"};
                    rows.emplace_back(value, Narrow(Tarn::ResultString(value)));
                }
                if (*json) {
                    std::cout << "[";
                    for (size_t i = 0; i < rows.size(); ++i)
                        std::cout << (i ? "," : "") << "{\"code\":" << rows[i].first
                                  << ",\"name\":" << JsonString(rows[i].second) << "}";
                    std::cout << "]\n";
                } else {
                    for (const auto& [code, name] : rows) std::cout << code << "\t" << name << "\n";
                }
                return kExitOk;
            }};
}

}  // namespace tarn_tool
