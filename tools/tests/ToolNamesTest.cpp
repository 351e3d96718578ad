// File and directory names beyond ASCII (accented Latin, Greek, CJK) reach the tool exactly, on
// every platform, and come back exactly in what it prints.
#include "ToolTest.h"

#include <set>
#include <vector>

namespace {

using namespace tarn_tool_test;

// Paths of UTF-8 names, and paths as UTF-8 (std::string paths are not UTF-8 on Windows).
fs::path Under(const fs::path& base, const std::string& utf8) {
    // A path made from a plain std::string is read in the code page on Windows. A u8string is
    // taken as UTF-8 on every platform.
    return base / fs::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string Utf8(const fs::path& path) {
    // The characters have the type char8_t, which does not convert to a std::string, so the bytes
    // are copied one by one.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A set makes the comparison independent of the order in which the directory gives its entries.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(Utf8(entry.path().filename()));
    return names;
}

// The names are spelled as bytes, so the encoding the compiler assumes for the source cannot
// change them. A hex escape takes all the hex digits after it, so a letter from a to f directly
// behind one would need a new literal. The last name also holds a space.
const char* const kNames[] = {"caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xc3\xbc"};

class ToolNames : public ToolTest {};

TEST_F(ToolNames, PatternAndConvertKeepTheNames) {
    for (const std::string name : kNames) {
        const fs::path dir = Under(dir_, "dir-" + name);
        fs::create_directory(dir);
        // The name appears both in the directory and in the file, so each part of the path is
        // tried.
        const fs::path raw = Under(dir, name + ".i420"), bmp = Under(dir, name + ".bmp");

        Outcome o = Run({"pattern", "--size", "64x48", "--format", "I420", Utf8(raw)});
        ASSERT_EQ(o.exit, 0) << name << "\n" << o.err;
        // rfind with position 0 can match only at the start, so this asks whether the output
        // begins with the text. The trailing colon makes sure that the printed path ends where it
        // should.
        EXPECT_EQ(o.out.rfind("wrote " + Utf8(raw) + ": ", 0), 0u) << o.out;
        EXPECT_EQ(fs::file_size(raw), 64u * 48 * 3 / 2) << name;

        o = Run({"convert", "--json", Utf8(raw), Utf8(bmp), "--from", "I420", "--size", "64x48"});
        ASSERT_EQ(o.exit, 0) << name << "\n" << o.err;
        EXPECT_EQ(o.out.rfind("{\"input\":\"" + JsonEscaped(Utf8(raw)) + "\"", 0), 0u) << o.out;
        EXPECT_NE(o.out.find("\"" + JsonEscaped(Utf8(bmp)) + "\""), std::string::npos) << o.out;
        EXPECT_EQ(Slurp(bmp).substr(0, 2), "BM") << name;

        // Exactly the two files, under the names given (no stand-in characters, no temporary left).
        EXPECT_EQ(Names(dir), (std::set<std::string>{name + ".i420", name + ".bmp"})) << name;

        // An error names the file as it was given.
        ExpectError({"pattern", "--size", "64x48", "--format", "I420", Utf8(raw)}, Utf8(raw) + ": exists");
    }
}

TEST_F(ToolNames, WatermarkSignsAndVerifies) {
    for (const std::string name : kNames) {
        const fs::path file = Under(dir_, name + ".bin");
        Spit(file, std::string(1000, 'x') + name);
        Outcome o = Run({"watermark", "sign", Utf8(file)});
        EXPECT_EQ(o.exit, 0) << name << "\n" << o.out << o.err;
        // The code adds 32 bytes. The name counts in bytes, not characters: for the first one the
        // file is 1000 + 5 + 32 = 1037 bytes.
        EXPECT_EQ(fs::file_size(file), 1000 + name.size() + 32) << name;
        o = Run({"watermark", "verify", "--json", Utf8(file)});
        EXPECT_EQ(o.exit, 0) << name << "\n" << o.out << o.err;
        EXPECT_EQ(o.out, "[{\"file\":\"" + JsonEscaped(Utf8(file)) + "\",\"status\":\"intact\",\"reason\":\"\"}]\n");
    }
}

TEST_F(ToolNames, HolidaysReadsTheCalendar) {
    for (const std::string name : kNames) {
        const fs::path calendar = Under(dir_, name + ".xml");
        // The name also stands inside the document, so the calendar's content as well as its path
        // goes beyond ASCII.
        Spit(calendar, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Tarn><Calendar name=\"" + name +
                           "\"><Date name=\"Opening\" date=\"2027-03-15\"/></Calendar></Tarn>\n");
        const Outcome o = Run({"holidays", "--json", Utf8(calendar), "--date", "2027-03-15"});
        EXPECT_EQ(o.exit, 0) << name << "\n" << o.out << o.err;
        EXPECT_NE(o.out.find("\"Opening\""), std::string::npos) << o.out;
        ExpectError({"holidays", Utf8(Under(dir_, name + "-missing.xml")), "--date", "2027-03-15"},
                    Utf8(Under(dir_, name + "-missing.xml")));
    }
}

#if defined(_WIN32)
// Written to a console, the names show as they are (the console is not a UTF-8 byte stream).
TEST_F(ToolNames, ConsoleShowsTheNames) {
    // A process has at most one console, so the present one is given up before a new one is made.
    // The tool is started below without redirected handles and writes to this new console.
    FreeConsole();
    ASSERT_NE(AllocConsole(), 0);
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> paths;
    for (const std::string name : kNames) {
        const fs::path raw = Under(dir_, name + ".i420");
        paths.push_back(raw.wstring());
        // Twice: the second time the error on standard error names the file.
        for (int i = 0; i < 2; ++i) {
            // CreateProcessW may write into its command line, so it needs a string that can be
            // changed and not a literal. Each part that can hold a space is quoted.
            std::wstring command = Quote(fs::path(TARN_TOOL_PATH).make_preferred().wstring()) +
                                   L" pattern --size 8x8 --format I420 " + Quote(raw.wstring());
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION process{};
            ASSERT_NE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &process),
                      0);
            // Waiting keeps the lines in order and makes sure that everything is on the screen
            // before it is read back.
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_NE(GetConsoleScreenBufferInfo(console, &info), 0);
    // Room for the whole screen buffer, one character for each cell. The cells are read row after
    // row, so a path that wraps at the right edge still comes out in one piece.
    std::wstring shown(static_cast<std::size_t>(info.dwSize.X) * static_cast<std::size_t>(info.dwSize.Y), L' ');
    DWORD got = 0;
    ASSERT_NE(ReadConsoleOutputCharacterW(console, shown.data(), static_cast<DWORD>(shown.size()), COORD{0, 0}, &got), 0);
    shown.resize(got);
    CloseHandle(console);
    FreeConsole();
    for (const std::wstring& path : paths) {
        EXPECT_NE(shown.find(L"wrote " + path + L": I420 8x8"), std::wstring::npos) << Tarn::WideToUtf8(shown);
        EXPECT_NE(shown.find(L"tarn: " + path + L": exists"), std::wstring::npos) << Tarn::WideToUtf8(shown);
    }
}
#endif

#ifdef TARN_SAMPLE_PLUGIN_PATH
TEST_F(ToolNames, PluginsInADirectoryOfAnyName) {
    for (const std::string name : kNames) {
        const fs::path plugins = Under(dir_, "plugins-" + name);
        fs::create_directory(plugins);
        // The module keeps its own file name, so only the directory is unusual.
        fs::copy_file(TARN_SAMPLE_PLUGIN_PATH, plugins / fs::path(TARN_SAMPLE_PLUGIN_PATH).filename());
        const Outcome o = Run({"plugins", Utf8(plugins)});
        EXPECT_EQ(o.exit, 0) << name << "\n" << o.out << o.err;
        EXPECT_NE(o.out.find("1 usable plugin in " + Utf8(plugins) + "\n"), std::string::npos) << o.out;
    }
}
#endif

}  // namespace
