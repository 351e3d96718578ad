// Text from files and arguments in the tool's output: escaped for the terminal, valid in JSON; file
// errors that say what is wrong; result codes in both bases.
#include "ToolTest.h"

#if !defined(_WIN32)
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

using namespace tarn_tool_test;
using ToolTextTest = ToolTest;

// Well-formed UTF-8 by the table of well-formed byte sequences (Unicode, table 3-7).
bool IsUtf8(const std::string& text) {
    // Plain char may be signed, and a byte such as 0xC3 would then compare as negative and miss
    // every range below. The unsigned view makes the comparisons work on 0 to 255.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // The bound is tested before the byte is read, so a sequence cut off by the end of the
        // text fails to match and nothing past the end is touched. For "cut\xc3", i is 3 and n is
        // 4: in(1, ...) finds 4 < 4 false, and the text is rejected.
        const auto in = [&](size_t k, unsigned char lo, unsigned char hi) { return i + k < n && s[i + k] >= lo && s[i + k] <= hi; };
        // Stays 0 unless one branch matches a whole sequence. Lead bytes 0x80 to 0xC1 and 0xF5 to
        // 0xFF have no branch. The narrower second-byte ranges shut out overlong forms (E0, F0),
        // surrogates (ED) and values above U+10FFFF (F4).
        size_t len = 0;
        if (c <= 0x7F) len = 1;
        else if (c >= 0xC2 && c <= 0xDF && in(1, 0x80, 0xBF)) len = 2;
        else if (c == 0xE0 && in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF)) len = 3;
        else if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF)) len = 3;
        else if (c == 0xED && in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF)) len = 3;
        else if (c == 0xF0 && in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF)) len = 4;
        else if (c >= 0xF1 && c <= 0xF3 && in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF)) len = 4;
        else if (c == 0xF4 && in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF)) len = 4;
        if (len == 0) return false;
        // The whole sequence is skipped, so the next round starts on a lead byte. An empty text
        // never enters the loop and counts as well formed.
        i += len;
    }
    return true;
}

// Output a terminal can show without being driven by it: valid UTF-8, no control character but the
// line ends, no C1 control (U+0080 to U+009F, C2 80 to C2 9F in UTF-8).
void ExpectSafe(const std::string& output, const std::string& context) {
    // EXPECT rather than ASSERT lets the byte checks below run even on malformed text, so one
    // failure shows both problems.
    EXPECT_TRUE(IsUtf8(output)) << context << "\n" << output;
    for (size_t i = 0; i < output.size(); ++i) {
        const auto c = static_cast<unsigned char>(output[i]);
        // Tab and carriage return fail here too; line feed is the one exception. Bytes from 0x80
        // up pass, being left to the UTF-8 check and the C1 test below.
        EXPECT_TRUE(c >= 0x20 || c == '\n') << context << ": byte " << static_cast<int>(c) << " at " << i;
        EXPECT_NE(c, 0x7F) << context;
        // U+0080 to U+009F are encoded as C2 and then that same byte, so the second byte decides:
        // C2 9B is refused, C2 A0 is allowed. A C2 at the very end has no second byte to read and
        // is already reported as invalid UTF-8.
        if (c == 0xC2 && i + 1 < output.size()) {
            EXPECT_FALSE(static_cast<unsigned char>(output[i + 1]) <= 0x9F) << context << ": a C1 control at " << i;
        }
    }
}

// Each piece of outside text and how the text output shows it; JSON shows it as `json`.
const struct Piece {
    // Goes into a single-quoted XML attribute as it stands, so a piece must not hold an
    // apostrophe, an ampersand or a less-than sign.
    const char* raw;
    // Bytes that are invalid or form a control character appear one by one as \xHH, while valid
    // text, backslashes and double quotes stay unchanged.
    const char* shown;
    const char* json;
} kPieces[] = {
    {"plain", "plain", "plain"},
    {"Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xa5", "Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xa5", "Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xa5"},
    {"csi\xc2\x9b" "31m", "csi\\xc2\\x9b31m", "csi\\u009b31m"},
    {"del\x7f", "del\\x7f", "del\\u007f"},
    {"bad\xff\xfe", "bad\\xff\\xfe", "bad\\ufffd\\ufffd"},
    {"cut\xc3", "cut\\xc3", "cut\\ufffd"},
    {"long\xc0\xaf", "long\\xc0\\xaf", "long\\ufffd\\ufffd"},
    {"back\\slash \"q\"", "back\\slash \"q\"", "back\\\\slash \\\"q\\\""},
};

TEST_F(ToolTextTest, CalendarTextIsEscapedAndJsonStaysValid) {
    for (const Piece& p : kPieces) {
        // The same piece names both the calendar and the date, so one file tests both places where
        // the name is printed. Spit truncates, so the previous round's calendar is gone.
        Spit(Path("cal.xml"), std::string("<Tarn><Calendar name='") + p.raw + "'><Date name='" + p.raw +
                                  "' date='2027-03-15'/></Calendar></Tarn>");
        Outcome o = Run({"holidays", Path("cal.xml").string(), "--month", "2027-03"});
        ASSERT_EQ(o.exit, 0) << p.shown << o.err;
        EXPECT_EQ(o.out, std::string("Holidays of March 2027 in \"") + p.shown + "\":\n  2027-03-15 Monday     " + p.shown +
                             "\n  1 holiday\n");
        ExpectSafe(o.out, p.shown);
        // The single-date query prints the rule name through a different sentence, which has to
        // escape it as well.
        o = Run({"holidays", Path("cal.xml").string(), "--date", "2027-03-15"});
        EXPECT_EQ(o.out, std::string("2027-03-15 Monday: holiday (") + p.shown + ")\n");
        o = Run({"holidays", "--json", Path("cal.xml").string(), "--month", "2027-03"});
        EXPECT_EQ(o.out, std::string("{\"calendar\":\"") + p.json +
                             "\",\"holidays\":[{\"date\":\"2027-03-15\",\"weekday\":\"Monday\",\"rules\":[\"" + p.json +
                             "\"]}]}\n");
        ExpectSafe(o.out, p.json);
    }
}

TEST_F(ToolTextTest, RawControlCharactersInACalendarAreRefused) {
    for (const char* c : {"\x1b]0;owned\x07", "\x01", "\x1b[2J", "a\x08"}) {
        // The control character is tried in the calendar's name, in element text and in a rule's
        // name, since a parser could check attributes and text separately.
        for (const std::string& doc : {std::string("<Tarn><Calendar name='") + c + "'/></Tarn>",
                                       std::string("<Tarn><Calendar><Daily name='x'>") + c + "</Daily></Calendar></Tarn>",
                                       std::string("<Tarn><Calendar><Daily name='") + c + "'/></Calendar></Tarn>"}) {
            Spit(Path("cal.xml"), doc);
            ExpectError({"holidays", Path("cal.xml").string(), "--month", "2027-01"}, "not a well-formed XML document");
            // ExpectError does not hand back the output it saw, so the command runs a second time
            // to check that its message carries no raw control byte.
            ExpectSafe(Run({"holidays", Path("cal.xml").string(), "--month", "2027-01"}).err, doc);
        }
    }
}

TEST_F(ToolTextTest, ArgumentsQuotedInMessagesAreEscaped) {
    struct Case {
        std::vector<std::string> args;
        // Includes the surrounding apostrophes, so the message must quote the argument as well as
        // escape it.
        std::string shown;
    };
    // No c.xml is created, so the one-line message has to name the bad month and not the missing
    // file. In the forged line case a raw line feed would also break ExpectError's count of
    // exactly one line.
    std::vector<Case> cases = {
        {{"result", "\x1b[31m"}, "'\\x1b[31m'"},
        {{"result", "12\nforged line"}, "'12\\x0aforged line'"},
        {{"\x1b]0;x\x07"}, "'\\x1b]0;x\\x07'"},
        {{"holidays", Path("c.xml").string(), "--month", "\x1b[1m"}, "'\\x1b[1m'"},
        {{"plugins", "--id", "\x07{x}", Path("").string()}, "'\\x07{x}'"},
    };
#if !defined(_WIN32)
    // Arguments that are no UTF-8, or hold a C1 control (a Windows program gets them in its code page).
    cases.push_back({{"result", "\xff"}, "'\\xff'"});
    // C2 9B is valid UTF-8, so a check for encoding alone would let it through; it must be escaped
    // as a control character.
    cases.push_back({{"holidays", Path("c.xml").string(), "--date", "2027\xc2\x9b"}, "'2027\\xc2\\x9b'"});
#endif
    for (const Case& c : cases) {
        ExpectError(c.args, c.shown);
        ExpectSafe(Run(c.args).err, c.shown);
    }
}

#if !defined(_WIN32)
// File names may hold any byte on POSIX, control characters and invalid UTF-8 included.
TEST_F(ToolTextTest, FileNamesAreEscapedInEveryCommand) {
    // Holds an escape, a bell, a line feed and a byte that is never valid in UTF-8. The two
    // strings below give its text and JSON forms; JSON uses the short \n for the line feed.
    const std::string name = "cam\x1b]0;x\x07\n\xff.raw";
    const std::string shown = "cam\\x1b]0;x\\x07\\x0a\\xff.raw";
    const std::string json = "cam\\u001b]0;x\\u0007\\n\\ufffd.raw";
    // Creates the file that the later convert, watermark and holidays commands read, so this must
    // come first and succeed. I420 at 16x16 takes 256 bytes of luma and two chroma planes of 64,
    // together 384.
    Outcome o = Run({"pattern", "--size", "16x16", "--format", "I420", Path(name).string()});
    ASSERT_EQ(o.exit, 0) << o.err;
    // Path("") ends in a separator, so appending the escaped name gives the full path as the tool
    // prints it.
    EXPECT_EQ(o.out, "wrote " + Path("").string() + shown + ": I420 16x16, 384 bytes\n");
    ExpectSafe(o.out, "pattern");
    o = Run({"pattern", "--size", "16x16", "--format", "I420", Path(name).string()});  // exists
    EXPECT_NE(o.err.find(shown), std::string::npos) << o.err;
    ExpectSafe(o.err, "pattern error");

    // The raw file is read back with its format and size given on the command line, matching what
    // the pattern command wrote.
    o = Run({"convert", Path(name).string(), Path(name + ".bmp").string(), "--from", "I420", "--size", "16x16"});
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("converted " + Path("").string() + shown + " (I420 16x16) to "), std::string::npos) << o.out;
    ExpectSafe(o.out, "convert");
    o = Run({"convert", "--json", Path(name).string(), Path(name + ".png").string(), "--from", "I420", "--size", "16x16"});
    EXPECT_NE(o.out.find("\"input\":\"" + Path("").string() + json + "\""), std::string::npos) << o.out;
    ExpectSafe(o.out, "convert json");

    o = Run({"watermark", "code", Path(name).string()});
    EXPECT_EQ(o.exit, 0) << o.err;
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // code itself open.
    EXPECT_EQ(o.out.rfind(Path("").string() + shown + ": code (", 0), 0u) << o.out;
    ExpectSafe(o.out, "watermark");
    o = Run({"watermark", "verify", "--json", Path(name).string()});
    EXPECT_EQ(o.out.rfind("[{\"file\":\"" + Path("").string() + json + "\",\"status\":", 0), 0u) << o.out;
    ExpectSafe(o.out, "watermark json");

    // The picture data serves as a calendar that exists but is not XML; the .none name below was
    // never created and reaches the other error.
    ExpectError({"holidays", Path(name).string(), "--month", "2027-01"}, shown + ": not a well-formed XML document");
    ExpectError({"holidays", Path(name + ".none").string(), "--month", "2027-01"}, shown + ".none: no such file");

    // A module file named to drive the terminal, in the plugin directory.
    const fs::path plugins = Path("plugins\x1b[7m");
    fs::create_directory(plugins);
    Spit(plugins / "evil\x1b]0;x\x07\xc3.so", "not a module");
    o = Run({"plugins", plugins.string()});
    // A module that cannot be loaded gives exit 1 with the listing still on standard output,
    // unlike the exit 2 that ExpectError demands.
    EXPECT_EQ(o.exit, 1) << o.err;
    EXPECT_NE(o.out.find("plugins\\x1b[7m"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("evil\\x1b]0;x\\x07\\xc3.so"), std::string::npos) << o.out;
    ExpectSafe(o.out, "plugins");
    o = Run({"plugins", "--json", plugins.string()});
    EXPECT_NE(o.out.find("evil\\u001b]0;x\\u0007\\ufffd.so\""), std::string::npos) << o.out;
    ExpectSafe(o.out, "plugins json");
}

TEST_F(ToolTextTest, HolidaysSaysWhatIsWrongWithTheFile) {
    Spit(Path("ok.xml"), "<Tarn><Calendar/></Tarn>");
    fs::create_directory(Path("dir.xml"));
    // Opening a FIFO for reading normally blocks until a writer appears, and Run has no time
    // limit, so a tool that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(Path("fifo.xml").c_str(), 0600), 0);
    // Relative link targets resolve from the link's own directory, so this link points to itself.
    fs::create_symlink("loop.xml", Path("loop.xml"));
    fs::create_symlink("gone.xml", Path("dangling.xml"));
    fs::create_symlink("ok.xml", Path("link.xml"));
    const struct {
        std::string file;
        std::string says;
    } cases[] = {
        {"dir.xml", "dir.xml: is a directory"},
        {"fifo.xml", "fifo.xml: not a regular file (a FIFO)"},
        {"loop.xml", "loop.xml: a loop of symbolic links"},
        {"dangling.xml", "dangling.xml: a symbolic link to nothing"},
        {"none.xml", "none.xml: no such file"},
        {"ok.xml/x.xml", "ok.xml/x.xml: no such file (a part of the path is not a directory)"},
        {"/dev/null", "/dev/null: not a regular file (a device)"},
    };
    for (const auto& c : cases) {
        const std::string path = c.file[0] == '/' ? c.file : Path(c.file).string();
        ExpectError({"holidays", path, "--month", "2027-01"}, c.says);
    }
    EXPECT_EQ(Run({"holidays", Path("link.xml").string(), "--month", "2027-01"}).exit, 0);

    Spit(Path("secret.xml"), "<Tarn><Calendar/></Tarn>");
    // Removing a file needs rights on its directory, not on the file, so TearDown can still delete
    // it.
    fs::permissions(Path("secret.xml"), fs::perms::none);
    if (geteuid() == 0) {
        // The superuser reads it anyway.
        EXPECT_EQ(Run({"holidays", Path("secret.xml").string(), "--month", "2027-01"}).exit, 0);
    } else {
        ExpectError({"holidays", Path("secret.xml").string(), "--month", "2027-01"}, "secret.xml: permission denied");
    }
}
#endif

TEST_F(ToolTextTest, ResultCodesParseTheSameInBothBases) {
    const struct {
        const char* text;
        // The code as a signed 32-bit number. Input from -2147483648 to 4294967295 is accepted,
        // and values above 2147483647 wrap by 4294967296: 0x80004005 is 2147500037, which gives
        // -2147467259. A leading zero does not mean octal, so 010 is 10.
        const char* code;  // null: refused
    } cases[] = {
        {"105", "105"},                 {"0x69", "105"},               {"0X69", "105"},
        {"+105", "105"},                {"010", "10"},                 {"0", "0"},
        {"2147483647", "2147483647"},   {"0x7fffffff", "2147483647"},  {"0x80000000", "-2147483648"},
        {"2147483648", "-2147483648"},  {"-2147483648", "-2147483648"}, {"-0x80000000", "-2147483648"},
        {"0xFFFFFFFF", "-1"},           {"4294967295", "-1"},          {"-1", "-1"},
        {"-0x1", "-1"},                 {"0x80004005", "-2147467259"}, {"2147500037", "-2147467259"},
        {"0x100000000", nullptr},       {"4294967296", nullptr},       {"-2147483649", nullptr},
        {"-0x80000001", nullptr},       {" 5", nullptr},               {"5 ", nullptr},
        {"0x", nullptr},                {"", nullptr},                 {"-", nullptr},
        {"1e3", nullptr},               {"0x-1", nullptr},             {"0x1g", nullptr},
        {"99999999999999999999999", nullptr}, {"0x000000000000000069", "105"},
    };
    for (const auto& c : cases) {
        if (c.code == nullptr) {
            // The double dash keeps texts such as -1 from being taken as options. For the empty
            // text the message must still show the two apostrophes.
            ExpectError({"result", "--", c.text}, std::string("'") + c.text + "'");
            continue;
        }
        const Outcome o = Run({"result", "--", c.text});
        EXPECT_EQ(o.exit, 0) << c.text << o.err;
        // The code is whatever stands before the first tab, so the name after it is not compared
        // here.
        EXPECT_EQ(o.out.substr(0, o.out.find('\t')), c.code) << c.text;
    }
    // Two codes in one run must come back as one array in argument order, with the wrapped value
    // as a signed JSON number.
    const Outcome json = Run({"result", "--json", "--", "0x80000000", "105"});
    EXPECT_EQ(json.out, "[{\"code\":-2147483648,\"name\":\"Unknown Result!!!\"},{\"code\":105,\"name\":\"ResultFailed\"}]\n");
}

TEST_F(ToolTextTest, HelpStatesTheEscapingRules) {
    const Outcome o = Run({"--help"});
    EXPECT_EQ(o.exit, 0);
    EXPECT_NE(o.out.find("is shown as \\xHH"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("U+FFFD"), std::string::npos) << o.out;
}

}  // namespace
