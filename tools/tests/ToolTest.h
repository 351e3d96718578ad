// The tarn tool as a user runs it: the real executable in a subprocess, in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <tarn/Text.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tarn_tool_test {

namespace fs = std::filesystem;

struct Outcome {
    int exit = -1;
    std::string out, err;
};

#if defined(_WIN32)
// One argument of a Windows command line, quoted by the rules the C runtime parses it with.
inline std::wstring Quote(const std::wstring& s) {
    std::wstring q = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : s) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    q.append(2 * backslashes, L'\\');
    return q + L"\"";
}
#else
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
#endif

#if !defined(_WIN32)
// The shell words that start the tool (through the emulator in a cross-build run under one).
inline std::string ToolCommand() {
#  if defined(TARN_TEST_LAUNCHER)
    return TARN_TEST_LAUNCHER + Quote(TARN_TOOL_PATH);
#  else
    return Quote(TARN_TOOL_PATH);
#  endif
}
#endif

// Text as a JSON string's content (a Windows path holds backslashes).
inline std::string JsonEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

inline std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("tarn-tool-test-" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Path(const std::string& name) const { return dir_ / name; }

    // With input, standard input reads that file (otherwise the null device).
    Outcome Run(const std::vector<std::string>& args, const std::string& input = "") const {
        const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
        Outcome o;
#if defined(_WIN32)
        // The tool as a process of its own, its standard streams on the two files and NUL.
        std::wstring command = Quote(fs::path(TARN_TOOL_PATH).make_preferred().wstring());
        for (const std::string& a : args) command += L" " + Quote(Tarn::Utf8ToWide(a));
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const auto open = [&](const fs::path& p, DWORD access, DWORD disposition) {
            return CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        HANDLE in = open(input.empty() ? fs::path(L"NUL") : fs::path(input), GENERIC_READ, OPEN_EXISTING);
        HANDLE stdOut = open(out, GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE stdErr = open(err, GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = stdOut;
        startup.hStdError = stdErr;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD code = 0;
            if (GetExitCodeProcess(process.hProcess, &code)) o.exit = static_cast<int>(code);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        for (HANDLE h : {in, stdOut, stdErr})
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
#else
        std::string command = ToolCommand();
        for (const std::string& a : args) command += " " + Quote(a);
        command += " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " <" + Quote(input.empty() ? "/dev/null" : input);
        const int status = std::system(command.c_str());
        o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        o.out = Slurp(out);
        o.err = Slurp(err);
#if defined(_WIN32)
        // A Windows program ends its text lines with CR LF.
        for (std::string* text : {&o.out, &o.err}) {
            std::string lf;
            for (size_t i = 0; i < text->size(); ++i)
                if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n')) lf += (*text)[i];
            *text = std::move(lf);
        }
#endif
        return o;
    }

    // An error: exit 2, nothing on standard output, one line on standard error that names `names`.
    void ExpectError(const std::vector<std::string>& args, const std::string& names) const {
        const Outcome o = Run(args);
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        EXPECT_EQ(o.exit, 2) << shown << o.err;
        EXPECT_EQ(o.out, "") << shown;
        EXPECT_NE(o.err.find(names), std::string::npos) << shown << "\n" << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << shown << "\n" << o.err;
    }

    fs::path dir_;
};

}  // namespace tarn_tool_test
