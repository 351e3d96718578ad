// Shared pieces of the tarn tool's subcommands.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarn_tool {

// Exit codes: 0 success, 1 the answer is "no" (damage found, a module unavailable), 2 bad usage or
// bad input.
constexpr int kExitOk = 0;
constexpr int kExitNegative = 1;
constexpr int kExitUsage = 2;

// A subcommand adds itself to the application and returns the function that runs it.
using Runner = std::function<int()>;
struct Registration {
    CLI::App* app;
    Runner run;
};

// A problem with an argument or an input file: reported as one line on standard error, exit 2.
struct UsageError {
    std::string message;
};

// Each subcommand's registration function.
Registration AddResultCommand(CLI::App& parent);
Registration AddIdCommand(CLI::App& parent);
Registration AddPatternCommand(CLI::App& parent);
Registration AddWatermarkCommand(CLI::App& parent);
Registration AddPluginsCommand(CLI::App& parent);
Registration AddConvertCommand(CLI::App& parent);
Registration AddHolidaysCommand(CLI::App& parent);

// The tool's entry: arguments and output in UTF-8 on every platform (Entry.cpp gives them so).
int RunTool(int argc, char** argv);

// A UTF-8 path argument as a file-system path, and back (std::string paths are not UTF-8 for the
// file system on Windows).
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// Outside text (names, paths, messages quoting arguments) as a terminal shows it safely: UTF-8 as it
// is, each byte of a control character or of invalid UTF-8 as \xHH.
std::string Shown(const std::string& text);
// Text as a JSON string literal, always valid UTF-8: control characters as \u00XX, each byte of
// invalid UTF-8 as U+FFFD.
std::string JsonString(const std::string& text);
// The two rules, for the help text.
extern const char kOutputRules[];
std::string Narrow(const std::wstring& text);
// Why a file cannot be read as an input, in a few words ("no such file", "is a directory", "not a
// regular file (a FIFO)", "permission denied", ...), or empty when it is a regular file that opens.
std::string InputFileProblem(const std::string& path);
// ASCII letters in lower case.
std::string Lower(std::string text);

}  // namespace tarn_tool
