// tarn result: the names of result codes.
#include "Command.h"

#include <tarn/Result.h>

#include <iostream>

namespace tarn_tool {

// Turns numbers from the command line into the library's result names, one row per code in the
// order given. The parser fills the shared vector and flag, and the returned lambda, run after
// parsing, converts, checks and prints them.
Registration AddResultCommand(CLI::App& parent) {
    CLI::App* app = parent.add_subcommand("result", "Name result codes (as logged by the product)");
    auto codes = std::make_shared<std::vector<std::string>>();
    auto json = std::make_shared<bool>(false);
    app->add_option("CODE", *codes, "Result codes, decimal or 0x hexadecimal")->required();
    app->add_flag("--json", *json, "Print JSON");
    return {app, [codes, json] {
                // Rows are collected before anything is printed, so a bad code after good ones
                // leaves standard output empty.
                std::vector<std::pair<long long, std::string>> rows;
                for (const std::string& text : *codes) {
                    size_t used = 0;
                    long long value = 0;
                    try {
                        // Base 0 lets the prefix choose: 0x10 is 16 and 010 is 8. For 12abc used
                        // is 2 of 5 characters, which the length test rejects.
                        value = std::stoll(text, &used, 0);
                    } catch (const std::exception&) {
                        used = 0;
                    }
                    // Checked before the cast to int, where 4294967296 would otherwise turn into
                    // 0.
                    if (used != text.size() || value < INT32_MIN || value > INT32_MAX)
                        throw UsageError{"result: '" + text + "' is not a 32-bit integer"};
                    rows.emplace_back(value, Narrow(Tarn::ResultString(static_cast<int>(value))));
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
