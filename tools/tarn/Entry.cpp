// The program's entry: hands the arguments to the tool as UTF-8. On Windows they are taken as the
// wide text of the command line (the narrow argv is in the ANSI code page and loses what it cannot
// show), and output to a console is written as wide text; output to files and pipes stays UTF-8.
#include "Command.h"

#if defined(_WIN32)

#include <tarn/Text.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// A stream buffer writing UTF-8 text to a console with WriteConsoleW. Bytes of a character that is
// not complete yet wait for the rest.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}
    ~ConsoleBuffer() override { Write(true); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_ += traits_type::to_char_type(c);
        if (pending_.size() >= 4096) Write(false);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        if (pending_.size() >= 4096) Write(false);
        return n;
    }
    int sync() override {
        Write(false);
        return 0;
    }

private:
    // Writes the complete characters (all bytes when all is set).
    void Write(bool all) {
        std::size_t end = pending_.size();
        if (!all) {
            // Back over the start of a character whose continuation bytes have not all come.
            std::size_t lead = end;
            while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(pending_[lead - 1]) & 0xC0) == 0x80) --lead;
            if (lead > 0) {
                const unsigned char c = static_cast<unsigned char>(pending_[lead - 1]);
                const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (length > end - lead + 1) end = lead - 1;
            }
        }
        if (end == 0) return;
        const std::wstring wide = Tarn::Utf8ToWide(pending_.substr(0, end));
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
            if (!WriteConsoleW(console_, wide.data() + done, chunk, &written, nullptr) || written == 0) break;
            done += written;
        }
        pending_.erase(0, end);
    }

    HANDLE console_;
    std::string pending_;
};

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        std::cerr << "tarn: cannot read the command line\n";
        return tarn_tool::kExitUsage;
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(Tarn::WideToUtf8(wide[i]));
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    ConsoleBuffer out(GetStdHandle(STD_OUTPUT_HANDLE)), err(GetStdHandle(STD_ERROR_HANDLE));
    std::streambuf* const oldOut = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)) ? std::cout.rdbuf(&out) : nullptr;
    std::streambuf* const oldErr = IsConsole(GetStdHandle(STD_ERROR_HANDLE)) ? std::cerr.rdbuf(&err) : nullptr;
    const int exit = tarn_tool::RunTool(count, argv.data());
    std::cout.flush();
    std::cerr.flush();
    if (oldOut != nullptr) std::cout.rdbuf(oldOut);
    if (oldErr != nullptr) std::cerr.rdbuf(oldErr);
    return exit;
}

#else

int main(int argc, char** argv) { return tarn_tool::RunTool(argc, argv); }

#endif
