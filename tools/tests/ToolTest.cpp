// The tarn tool as a user runs it: the real executable in a subprocess, in a scratch directory.
#include <gtest/gtest.h>

#include <tarn/Crypto.h>
#include <tarn/Text.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolTest.h"

#include "image/tests/PlatformGif.h"

namespace {

using namespace tarn_tool_test;

// Gives the SHA-256 of the bytes as 64 lower-case hex digits, computed with the library itself and
// in one call. The tests compare it with the code that the tool prints.
std::string Sha256Hex(const std::string& bytes) {
    Tarn::Crypto* crypto = Tarn::CreateCrypto(Tarn::Crypto::Type{Tarn::Crypto::Sha256});
    unsigned long long state = 0;
    unsigned char* code = nullptr;
    size_t size = 0;
    crypto->Digest(bytes.data(), bytes.size(), &state, code, size);
    // The state and the object can go before the code is read: the digest is an array of its own,
    // which this function frees at the end.
    crypto->ReleaseState(state);
    Tarn::DestroyCrypto(crypto);
    std::string hex;
    // Two digits and the terminating zero. The leading zero in the format matters: the byte 10 has
    // to give 0a, or the string would come out too short.
    char two[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", code[i]);
        hex += two;
    }
    delete[] code;
    return hex;
}

TEST_F(ToolTest, EverySubcommandHasHelp) {
    for (const char* command : {"result", "id", "pattern", "convert", "watermark", "holidays", "plugins"}) {
        const Outcome o = Run({command, "--help"});
        EXPECT_EQ(o.exit, 0) << command;
        EXPECT_NE(o.out.find("Usage"), std::string::npos) << command << o.out;
    }
    ExpectError({"no-such-command"}, "no-such-command");
}

TEST_F(ToolTest, ResultNamesCodes) {
    // Decimal, hexadecimal and negative numbers are accepted. A code without a name is still
    // answered, with status 0, and is no error.
    Outcome o = Run({"result", "105", "0x0", "-1"});
    EXPECT_EQ(o.exit, 0);
    EXPECT_EQ(o.out, "105\tResultFailed\n0\tResultSucceeded\n-1\tUnknown Result!!!\n");
    o = Run({"result", "--json", "1502"});
    EXPECT_EQ(o.out, "[{\"code\":1502,\"name\":\"ResultFileOpenFailed\"}]\n");
    ExpectError({"result", "12abc"}, "'12abc'");
    // 4294967296 is 2 to the power of 32. Cut to 32 bits it would become 0 and be reported as
    // success, so it has to be refused; likewise 12abc must not pass as 12.
    ExpectError({"result", "4294967296"}, "'4294967296'");
}

TEST_F(ToolTest, PatternWritesEveryRawFormat) {
    // At 64 * 48 = 3072 pixels the sizes are 4608 bytes for the two formats with quartered colour
    // planes, 6144 for YUYV, 9216 for RGB24 and 12288 for RGB32. The files have no header, so
    // these are the whole file sizes.
    const struct {
        const char* format;
        size_t bytes;
    } cases[] = {{"I420", 64 * 48 * 3 / 2}, {"YV12", 64 * 48 * 3 / 2}, {"YUYV", 64 * 48 * 2},
                 {"RGB24", 64 * 48 * 3},    {"RGB32", 64 * 48 * 4}};
    for (const auto& c : cases) {
        const fs::path out = Path(std::string(c.format) + ".raw");
        const Outcome o = Run({"pattern", "--size", "64x48", "--format", c.format, out.string()});
        EXPECT_EQ(o.exit, 0) << c.format << o.err;
        EXPECT_EQ(fs::file_size(out), c.bytes) << c.format;
    }
    // Colour bars: the top-left pixel is white, the top-right black (B, G, R bytes).
    const std::string rgb = Slurp(Path("RGB24.raw"));
    EXPECT_EQ(rgb.substr(0, 3), std::string("\xff\xff\xff"));
    // Pixel 63 is the last of the first row and starts at byte 189. The expected bytes are built
    // by count because a literal of zeros would end at the first one.
    EXPECT_EQ(rgb.substr(63 * 3, 3), std::string(3, '\0'));
    // The luma of the white bar is 235 or more in every YUV format.
    EXPECT_GE(static_cast<unsigned char>(Slurp(Path("I420.raw"))[0]), 235);
    // In YUYV the first byte is the luma of the first pixel, and in I420 the luma plane comes
    // first, so byte 0 serves for both.
    EXPECT_GE(static_cast<unsigned char>(Slurp(Path("YUYV.raw"))[0]), 235);

    // The format is given in lower case and comes back as YUYV. 16 * 16 * 2 gives the 512 bytes.
    const Outcome json = Run({"pattern", "--json", "--size", "16x16", "--format", "yuyv", Path("j.raw").string()});
    EXPECT_EQ(json.out, "{\"file\":" "\"" + JsonEscaped(Path("j.raw").string()) + "\",\"format\":\"YUYV\",\"width\":16,"
                        "\"height\":16,\"bytes\":512}\n");

    // An existing file is kept without --force, replaced with it.
    Spit(Path("keep.raw"), "precious");
    ExpectError({"pattern", "--size", "16x16", "--format", "RGB24", Path("keep.raw").string()}, "keep.raw");
    EXPECT_EQ(Slurp(Path("keep.raw")), "precious");
    EXPECT_EQ(Run({"pattern", "--force", "--size", "16x16", "--format", "RGB24", Path("keep.raw").string()}).exit, 0);
    EXPECT_EQ(fs::file_size(Path("keep.raw")), 16u * 16 * 3);

    // Refused in turn are a missing height, an odd width, an odd height, a zero side and a side
    // that is too long. 16386x2 has only 32772 pixels, so it is the length of the side that is
    // refused there and not the number of pixels.
    ExpectError({"pattern", "--size", "64x", "--format", "I420", Path("a.raw").string()}, "--size");
    ExpectError({"pattern", "--size", "63x48", "--format", "I420", Path("a.raw").string()}, "--size");
    ExpectError({"pattern", "--size", "64x47", "--format", "I420", Path("a.raw").string()}, "--size");
    ExpectError({"pattern", "--size", "0x48", "--format", "I420", Path("a.raw").string()}, "--size");
    ExpectError({"pattern", "--size", "16386x2", "--format", "I420", Path("a.raw").string()}, "--size");
    ExpectError({"pattern", "--size", "2x16386", "--format", "I420", Path("a.raw").string()}, "--size");
    ExpectError({"pattern", "--size", "64x48", "--format", "NV12", Path("a.raw").string()}, "'NV12'");
    // The refused commands all name the same output, so one look is enough to show that none of
    // them created it.
    EXPECT_FALSE(fs::exists(Path("a.raw")));
}

TEST_F(ToolTest, ConvertMakesPicturesAndRawFrames) {
    const fs::path raw = Path("frame.i420");
    ASSERT_EQ(Run({"pattern", "--size", "320x240", "--format", "I420", raw.string()}).exit, 0);
    // The picture format follows from the extension of the output. Both spellings of JPEG and TIFF
    // are tried, and an extension in capitals. The first bytes of the file tell whether the right
    // encoder ran.
    const struct {
        const char* name;
        std::string magic;
    } pictures[] = {{"f.bmp", "BM"},  {"f.jpg", "\xff\xd8\xff"}, {"f.png", "\x89PNG"}, {"f.tif", "II*"},
                    {"f.gif", "GIF8"}, {"g.jpeg", "\xff\xd8\xff"}, {"g.tiff", "II*"},     {"g.PNG", "\x89PNG"}};
    std::string noGif;
    for (const auto& p : pictures) {
        // PlatformWritesGif is asked only for the GIF entry. It is given noGif to fill, which is
        // printed if the check below fails.
        if (p.magic == "GIF8" && !TarnTest::PlatformWritesGif(&noGif)) {
            // Where the platform writes no GIF picture, converting to GIF is a failure, and leaves nothing.
            ExpectError({"convert", raw.string(), Path(p.name).string(), "--from", "I420", "--size", "320x240"}, p.name);
            EXPECT_FALSE(fs::exists(Path(p.name))) << noGif;
            continue;
        }
        const Outcome o = Run({"convert", raw.string(), Path(p.name).string(), "--from", "I420", "--size", "320x240"});
        EXPECT_EQ(o.exit, 0) << p.name << o.err;
        EXPECT_EQ(Slurp(Path(p.name)).substr(0, p.magic.size()), p.magic) << p.name;
    }
    // A 24-bit BMP of 320x240: 54 header bytes and 240 rows of 960 bytes.
    EXPECT_EQ(fs::file_size(Path("f.bmp")), 54u + 240 * 960);

    // Raw to raw, and back through the adjustments.
    Outcome o = Run({"convert", raw.string(), Path("f.rgb").string(), "--from", "I420", "--size", "320x240", "--to", "RGB24"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(fs::file_size(Path("f.rgb")), 320u * 240 * 3);
    o = Run({"convert", Path("f.rgb").string(), Path("m.rgb").string(), "--from", "RGB24", "--size", "320x240",
             "--to", "RGB24", "--mirror"});
    ASSERT_EQ(o.exit, 0) << o.err;
    const std::string plain = Slurp(Path("f.rgb")), mirrored = Slurp(Path("m.rgb"));
    // The last pixel of the first row starts at byte 319 * 3 = 957. Whole pixels are compared, so
    // a mirror that also reversed the three bytes within a pixel would be noticed where they
    // differ.
    EXPECT_EQ(mirrored.substr(0, 3), plain.substr(319 * 3, 3));  // the black bar comes first
    EXPECT_EQ(mirrored.substr(319 * 3, 3), plain.substr(0, 3));
    o = Run({"convert", "--json", Path("f.rgb").string(), Path("b.png").string(), "--from", "rgb24", "--size",
             "320x240", "--brightness", "200", "--smoothing", "2", "--flip"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("\"format\":\"PNG\""), std::string::npos) << o.out;

    // Errors: nothing is written.
    ExpectError({"convert", Path("missing.raw").string(), Path("x.png").string(), "--from", "I420", "--size", "320x240"},
                "missing.raw");
    // I420 at 320x200 needs 96000 bytes, but the frame has 115200. The fault lies in the input, so
    // the error must name frame.i420 and not the output.
    ExpectError({"convert", raw.string(), Path("x.png").string(), "--from", "I420", "--size", "320x200"}, "frame.i420");
    ExpectError({"convert", raw.string(), Path("x.webp").string(), "--from", "I420", "--size", "320x240"}, "x.webp");
    ExpectError({"convert", raw.string(), Path("x.png").string(), "--from", "YUV9", "--size", "320x240"}, "'YUV9'");
    // f.png was written by the loop above, so without --force this conversion has to refuse it.
    ExpectError({"convert", raw.string(), Path("f.png").string(), "--from", "I420", "--size", "320x240"}, "f.png");
    for (const char* name : {"x.png", "x.webp"}) EXPECT_FALSE(fs::exists(Path(name))) << name;
    // Covers the successful conversions as well as the failed ones, since they all wrote to the
    // same directory.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Signing appends a code of 32 bytes, and verifying compares the last 32 bytes with the digest of
// everything before them. The exit status is 0 when all is well, 1 for damage and 2 when a file
// could not be handled. The steps build on each other: rec.bin is first unsigned, then signed
// once, then twice, and then put back to one code.
TEST_F(ToolTest, WatermarkSignsVerifiesAndFindsDamage) {
    std::string data;
    // i * 7 alone would repeat every 256 bytes. The second term shifts the sequence by one each
    // 251 bytes, so that blocks of the file differ from each other.
    for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7 + i / 251);
    const fs::path rec = Path("rec.bin");
    Spit(rec, data);

    Outcome o = Run({"watermark", "code", rec.string()});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, rec.string() + ": code (" + Sha256Hex(data) + ")\n");

    // A file that was never signed cannot be told from a damaged one, so the answer is status 1
    // and not 2.
    o = Run({"watermark", "verify", rec.string()});  // no code yet: the last 32 bytes are data
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.out.find("damaged"), std::string::npos);

    o = Run({"watermark", "sign", rec.string()});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(fs::file_size(rec), data.size() + 32);
    o = Run({"watermark", "verify", "--json", rec.string()});
    EXPECT_EQ(o.exit, 0);
    EXPECT_EQ(o.out, "[{\"file\":\"" + JsonEscaped(rec.string()) + "\",\"status\":\"intact\",\"reason\":\"\"}]\n");

    // Signing again is refused; the file stays as it is.
    o = Run({"watermark", "sign", rec.string()});
    EXPECT_EQ(o.exit, 2);
    EXPECT_NE(o.out.find("already ends with its own valid code"), std::string::npos) << o.out;
    EXPECT_EQ(fs::file_size(rec), data.size() + 32);

    // With --force a second code is appended: the code of the file as it stood, code included.
    const std::string signedOnce = Slurp(rec);
    o = Run({"watermark", "sign", "--force", "--json", rec.string()});
    EXPECT_EQ(o.exit, 0) << o.out << o.err;
    // The digest is taken over the file with its first code, 100032 bytes, and not over the data
    // alone.
    EXPECT_NE(o.out.find("\"" + Sha256Hex(signedOnce) + "\""), std::string::npos) << o.out;
    const std::string signedTwice = Slurp(rec);
    ASSERT_EQ(signedTwice.size(), data.size() + 64);
    EXPECT_EQ(signedTwice.substr(0, signedOnce.size()), signedOnce);
    // The second code covers the data and the first code, so the file verifies without any
    // knowledge of how often it was signed.
    EXPECT_EQ(Run({"watermark", "verify", rec.string()}).exit, 0);
    // Back to one code, because the positions used below count on it.
    Spit(rec, signedOnce);

    // One changed byte, in the data or in the code, is found.
    for (size_t at : {size_t{0}, data.size() / 2, data.size() + 31}) {
        // Read anew from the intact file each time, so that each round has exactly one changed
        // byte. The exclusive or flips one bit, so the new value differs whatever the old one was.
        std::string bytes = Slurp(rec);
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        Spit(Path("bad.bin"), bytes);
        o = Run({"watermark", "verify", Path("bad.bin").string()});
        EXPECT_EQ(o.exit, 1) << at;
        EXPECT_NE(o.out.find("damaged"), std::string::npos) << at;
    }

    // Data shorter than one digest block is signed and checked like any other; an empty file has no code.
    Spit(Path("tiny.bin"), "0123456789");
    EXPECT_EQ(Run({"watermark", "sign", Path("tiny.bin").string()}).exit, 0);
    EXPECT_EQ(Run({"watermark", "verify", Path("tiny.bin").string()}).exit, 0);
    Spit(Path("empty.bin"), "");
    o = Run({"watermark", "code", Path("empty.bin").string()});
    EXPECT_EQ(o.exit, 2);
    // The refusal of an empty file stands on standard output, in the same form as a result, and
    // not among the errors.
    EXPECT_EQ(o.out, Path("empty.bin").string() + ": cannot compute (empty file)\n");
    o = Run({"watermark", "sign", Path("empty.bin").string()});
    EXPECT_EQ(o.exit, 2);
    EXPECT_NE(o.out.find("not signed (empty"), std::string::npos) << o.out;
    EXPECT_EQ(fs::file_size(Path("empty.bin")), 0u);

    // Files that cannot be checked say why; the worst outcome decides the exit status.
    Spit(Path("short.bin"), std::string(32, 'x'));  // a code and no data
    fs::create_directory(Path("dir"));
    // The first file is intact and the other three cannot be checked. All of them are still
    // reported, so one failure does not stop the run.
    o = Run({"watermark", "verify", rec.string(), Path("short.bin").string(), Path("none.bin").string(),
             Path("dir").string()});
    EXPECT_EQ(o.exit, 2);
    EXPECT_NE(o.out.find("short.bin: cannot check (too short"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("none.bin: cannot check (no such file)"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("dir: cannot check (is a directory)"), std::string::npos) << o.out;
    o = Run({"watermark", "verify", rec.string(), Path("bad.bin").string(), Path("none.bin").string()});
    // Damage counts as worse than a file that cannot be checked, so the status is 1 although
    // none.bin alone would give 2. The status is therefore not simply the largest number.
    EXPECT_EQ(o.exit, 1);
}

#if !defined(_WIN32)
// A code that can be written only in part (the file-size limit stops it) is taken back: the file
// is as it was, and the tool says it did not sign.
TEST_F(ToolTest, WatermarkSignFailingPartWayLeavesTheFile) {
    // The file has 51190 bytes and the limit is 51200, so only 10 of the 32 bytes of the code fit
    // and the write breaks off in the middle.
    const std::string data(100 * 512 - 10, 'd');  // 10 bytes below a limit of 100 blocks of 512
    Spit(Path("rec.bin"), data);
    // The limit is set by the shell that starts the tool; the signal it would raise is ignored, so
    // the write fails instead.
    const fs::path out = Path("sign.out");
    // An ignored signal stays ignored in the programs a shell starts, so the trap reaches the
    // tool. The tool is the last command of the line, and the shell's exit status is therefore its
    // status.
    const int status = std::system(("trap '' XFSZ; ulimit -f 100; " + ToolCommand() + " watermark sign " +
                                    Quote(Path("rec.bin").string()) + " >" + Quote(out.string()) + " 2>&1 </dev/null")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2) << Slurp(out);
    EXPECT_NE(Slurp(out).find("not signed"), std::string::npos) << Slurp(out);
    // The whole content is compared, so even a few bytes of the code left at the end would be
    // noticed.
    EXPECT_EQ(Slurp(Path("rec.bin")), data);
}
#endif

// Identifiers come from one counter: media identifiers and handles alternate, none repeats.
TEST_F(ToolTest, IdIssuesDistinctIdentifiers) {
    Outcome o = Run({"id", "-n", "4"});
    ASSERT_EQ(o.exit, 0) << o.err;
    std::istringstream lines(o.out);
    std::vector<std::string> kinds;
    std::set<unsigned long long> ids;
    for (std::string line; std::getline(lines, line);) {
        // The identifier is what follows the last space, and the kind is the first word after any
        // leading spaces. What stands between them does not matter here.
        const size_t space = line.find_last_of(' ');
        ASSERT_NE(space, std::string::npos) << line;
        kinds.push_back(line.substr(0, line.find_first_of(' ', line.find_first_not_of(' '))));
        ids.insert(std::stoull(line.substr(space + 1)));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"media", "handle", "media", "handle"})) << o.out;
    EXPECT_EQ(ids.size(), 4u) << o.out;

    o = Run({"id", "--json", "-n", "3"});
    ASSERT_EQ(o.exit, 0) << o.err;
    unsigned long long a = 0, b = 0, c = 0;
    char end = 0;
    // Four conversions mean three numbers and the character after them. That character has to be
    // the closing bracket, which shows that the list holds exactly three.
    EXPECT_EQ(std::sscanf(o.out.c_str(), "[%llu,%llu,%llu%c", &a, &b, &c, &end), 4) << o.out;
    EXPECT_EQ(end, ']') << o.out;
    EXPECT_EQ(std::set<unsigned long long>({a, b, c}).size(), 3u) << o.out;
    // The short option was given, but the error speaks of it by its long name.
    ExpectError({"id", "-n", "0"}, "--count");
}

// Has one rule of each kind the listing tests rely on, with the skip, count and until attributes
// spread among them. The dates expected below depend on it, so a changed rule changes the numbers
// there too.
const char kCalendar[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Tarn>
  <Calendar name="Test site">
    <Date name="Opening" date="2027-03-15"/>
    <Yearly name="Christmas" month="12" day="25" skip="Saturday,sunday"/>
    <Yearly name="Boxing Day" month="12" day="26"/>
    <MonthlyByWeek name="Fourth Thursday" week="4" weekday="thu"/>
    <Monthly name="Inventory" day="31" from="2027-01-01" count="2"/>
    <Daily name="Shutdown" from="2027-12-29" until="2027-12-30"/>
  </Calendar>
</Tarn>
)";

TEST_F(ToolTest, HolidaysListsAMonthAndAnswersADay) {
    const fs::path cal = Path("cal.xml");
    Spit(cal, kCalendar);
    // December 2027: the 25th is a Saturday and skipped; Thursdays fall on 2, 9, 16, 23, 30.
    Outcome o = Run({"holidays", cal.string(), "--month", "2027-12"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "Holidays of December 2027 in \"Test site\":");
    EXPECT_NE(o.out.find("2027-12-23 Thursday   Fourth Thursday\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("2027-12-26 Sunday     Boxing Day\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("2027-12-29 Wednesday  Shutdown\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("2027-12-30 Thursday   Shutdown\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("2027-12-25"), std::string::npos) << o.out;
    // The four are the 23rd, 26th, 29th and 30th. Inventory adds nothing, because its two
    // occurrences were used up in the spring, although December has a 31st.
    EXPECT_NE(o.out.find("  4 holidays\n"), std::string::npos) << o.out;

    // The count of two occurrences from January: 31 January and 31 March, not 31 May.
    o = Run({"holidays", "--json", cal.string(), "--year", "2027"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("{\"date\":\"2027-01-31\",\"weekday\":\"Sunday\",\"rules\":[\"Inventory\"]}"),
              std::string::npos) << o.out;
    EXPECT_NE(o.out.find("{\"date\":\"2027-03-31\""), std::string::npos) << o.out;
    // February has no 31st and does not use up the count, so the second occurrence falls in March
    // and the rule is finished before May.
    EXPECT_EQ(o.out.find("{\"date\":\"2027-05-31\""), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("{\"date\":\"2027-03-15\",\"weekday\":\"Monday\",\"rules\":[\"Opening\"]}"),
              std::string::npos) << o.out;

    // The exit status carries the answer: 0 for a holiday, 1 for an ordinary day. Christmas has no
    // from date, so the rule also holds in 2026, where the 25th is a Friday and not skipped.
    o = Run({"holidays", cal.string(), "--date", "2026-12-25"});
    EXPECT_EQ(o.exit, 0);
    EXPECT_EQ(o.out, "2026-12-25 Friday: holiday (Christmas)\n");
    o = Run({"holidays", cal.string(), "--date", "2027-12-25"});
    EXPECT_EQ(o.exit, 1);
    EXPECT_EQ(o.out, "2027-12-25 Saturday: not a holiday\n");
    o = Run({"holidays", "--json", cal.string(), "--date", "2027-12-30"});
    // Only Shutdown is named. The rule for the fourth Thursday ended its month with the 23rd.
    EXPECT_EQ(o.out, "{\"date\":\"2027-12-30\",\"weekday\":\"Thursday\",\"holiday\":true,"
                     "\"rules\":[\"Shutdown\"]}\n");  // the 30th is the fifth Thursday
}

TEST_F(ToolTest, HolidaysExampleIsAValidCalendar) {
    const Outcome example = Run({"holidays", "--example"});
    ASSERT_EQ(example.exit, 0);
    // The printed example is fed back to the tool as it is, so the example cannot drift away from
    // what the reader accepts.
    Spit(Path("example.xml"), example.out);
    const Outcome o = Run({"holidays", Path("example.xml").string(), "--month", "2027-01"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("2027-01-01 Friday     New Year"), std::string::npos) << o.out;
}

TEST_F(ToolTest, HolidaysRejectsBadCalendars) {
    // Each body has one mistake, and names is a part of the message that must point to it. The
    // attributes use single quotes to keep the literals free of escapes; the messages quote values
    // in double quotes regardless. Rules are counted from 1, as the unknown Easter in second place
    // shows.
    const struct {
        const char* body;
        const char* names;
    } cases[] = {
        {"<Tarn><Calendar><Date date='2027-02-30'/></Calendar></Tarn>", "rule 1 <Date>: date=\"2027-02-30\""},
        {"<Tarn><Calendar><Yearly month='4' day='31'/></Calendar></Tarn>", "month 4 has no day 31"},
        {"<Tarn><Calendar><Weekly weekday='funday'/></Calendar></Tarn>", "weekday=\"funday\""},
        {"<Tarn><Calendar><Daily/><Easter/></Calendar></Tarn>", "rule 2 <Easter>: not a rule"},
        {"<Tarn><Calendar><Monthly day='1' count='3'/></Calendar></Tarn>", "count needs from"},
        {"<Tarn><Calendar><Daily from='2027-01-01' until='2027-02-01' count='3'/></Calendar></Tarn>",
         "until and count"},
        {"<Tarn><Calendar><Weekly weekday='7'/></Calendar></Tarn>", "weekday=\"7\""},
        {"<Tarn><Calendar><Monthly day='1' from='2027-01-01' count='0'/></Calendar></Tarn>", "count=\"0\""},
        {"<Tarn><Calendar><MonthlyByWeek week='1' weekday='-1'/></Calendar></Tarn>", "weekday=\"-1\""},
        {"<Tarn><Calendar><MonthlyByWeek week='6' weekday='1'/></Calendar></Tarn>", "week=\"6\""},
        {"<Tarn><Calendar><Daily skip='monday'/></Calendar></Tarn>", "skip=\"monday\""},
        {"<Tarn><Calendar><Daily from='2027-02-01' until='2027-01-01'/></Calendar></Tarn>", "until lies before from"},
        {"<Tarn><Calendar><Daily></Calendar></Tarn>", "not a well-formed XML document"},
        {"<Other><Calendar/></Other>", "expected a document <Tarn><Calendar>"},
    };
    for (const auto& c : cases) {
        // The file is written over in each round, so the text of one case does not reach the next.
        Spit(Path("bad.xml"), c.body);
        ExpectError({"holidays", Path("bad.xml").string(), "--month", "2027-01"}, c.names);
    }
    ExpectError({"holidays", Path("none.xml").string(), "--month", "2027-01"}, "none.xml: no such file");
    Spit(Path("ok.xml"), kCalendar);
    ExpectError({"holidays", Path("ok.xml").string(), "--month", "2027-13"}, "--month");
    // 2027 is not a leap year, so the day does not exist. Dates on the command line are checked as
    // strictly as those in a calendar.
    ExpectError({"holidays", Path("ok.xml").string(), "--date", "2027-02-29"}, "--date");
    // The calendar is valid here. What is missing is the question itself, a day, a month or a
    // year.
    ExpectError({"holidays", Path("ok.xml").string()}, "exactly one of");
}

// The edges of what a rule may say: a range of one day, 29 February every year, one weekend day
// skipped and not the other.
TEST_F(ToolTest, HolidaysRulesAtTheirEdges) {
    // The one-day range has the same date as from and until, so it is a holiday only if both ends
    // are included. The last rule skips Saturday alone, and a Sunday must stay a holiday.
    Spit(Path("edges.xml"), R"(<Tarn><Calendar>
  <Daily name="One day" from="2027-05-05" until="2027-05-05"/>
  <Yearly name="Leap day" month="2" day="29"/>
  <Yearly name="Midsummer" month="6" day="24" skip="saturday"/>
</Calendar></Tarn>)");
    const struct {
        const char* date;
        int exit;  // 0 a holiday, 1 not
    } days[] = {
        {"2027-05-04", 1}, {"2027-05-05", 0}, {"2027-05-06", 1},  // the one day only
        {"2028-02-29", 0}, {"2024-02-29", 0},                     // in every leap year
        {"2028-06-24", 1},                                        // a Saturday: skipped
        {"2029-06-24", 0},                                        // a Sunday: kept
        {"2030-06-24", 0},                                        // a Monday
    };
    for (const auto& d : days) {
        // One run for each date, with the exit status as the answer. An error would give another
        // status than the expected 0 or 1 and so fail too.
        const Outcome o = Run({"holidays", Path("edges.xml").string(), "--date", d.date});
        EXPECT_EQ(o.exit, d.exit) << d.date << "\n" << o.out << o.err;
    }
}

#ifdef TARN_SAMPLE_PLUGIN_PATH
TEST_F(ToolTest, PluginsListsUsableAndUnavailableModules) {
    const fs::path plugins = Path("plugins");
    fs::create_directory(plugins);
    fs::copy_file(TARN_SAMPLE_PLUGIN_PATH, plugins / fs::path(TARN_SAMPLE_PLUGIN_PATH).filename());
    // A text file under a module's extension, so the loader has something that it cannot load.
    Spit(plugins / "broken.so", "not a module");
    Outcome o = Run({"plugins", plugins.string()});
    // A single unavailable module makes the status 1, even though another plugin is usable.
    EXPECT_EQ(o.exit, 1) << o.err;
    EXPECT_NE(o.out.find("1 usable plugin in"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("codec"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(fs::path(TARN_SAMPLE_PLUGIN_PATH).filename().string()), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("broken.so  ResultFailed"), std::string::npos) << o.out;

    o = Run({"plugins", "--json", "--mask", "*.so", "--type", "deint", plugins.string()});
    EXPECT_EQ(o.exit, 1);
    // The 15 characters reach just past the empty list, so this checks that no plugin of the kind
    // was found without fixing what follows.
    EXPECT_EQ(o.out.substr(0, 15), "{\"plugins\":[],\"");
    // With the broken file gone the same directory gives status 0, which shows that the file was
    // the cause of the 1 above.
    fs::remove(plugins / "broken.so");
    o = Run({"plugins", "--type", "codec", plugins.string()});
    EXPECT_EQ(o.exit, 0) << o.out;

    ExpectError({"plugins", Path("nowhere").string()}, "nowhere: not a directory");
    ExpectError({"plugins", "--id", "{not-a-guid}", plugins.string()}, "--id");
}
#endif

#ifdef TARN_TEST_MODULE_CODEC
// Modules with the mistakes plugin authors make: the tool names each file with its reason, and no
// module takes it down.
TEST_F(ToolTest, PluginsReportsEachBrokenModuleWithItsReason) {
    const fs::path plugins = Path("plugins");
    fs::create_directory(plugins);
    // The modules are copied under the names in file, and those names matter. The usable plugins
    // are numbered from 0 in the order of their file names, so a-codec.so is 0 and dup_a.so is 1,
    // and the lines of the other duplicates refer to #1. A new module whose name sorts before
    // these would shift the numbers.
    const struct {
        const char* module;
        const char* file;
        const char* line;  // what the tool says of it
    } cases[] = {
        {TARN_TEST_MODULE_THROWING_FACTORY, "throwing_factory.so", "throwing_factory.so  ResultFailed  threw: no licence"},
        {TARN_TEST_MODULE_THROWING_DESC, "throwing_desc.so", "throwing_desc.so  ResultFailed  threw: desc failed"},
        {TARN_TEST_MODULE_UNPACKED, "unpacked.so", "unpacked.so  ResultFailed  wrote past the descriptor"},
        {TARN_TEST_MODULE_OUTSIDE, "outside.so", "outside.so  ResultFailed  CreatePlugin outside the module"},
        {TARN_TEST_MODULE_REVISION_2_0, "revision_2_0.so", "revision_2_0.so  ResultFailed  interface revision 2.0"},
        {TARN_TEST_MODULE_NULL_CREATE, "null_create.so",
         "null_create.so  ResultNotSupported  CreatePlugin gave null (plugin \"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\")"},
        {TARN_TEST_MODULE_NO_ENTRY, "no_entry.so", "no_entry.so  ResultFailed  no GetPluginDesc entry point"},
        {TARN_TEST_MODULE_LONG_NAME, "long_name.so", "long_name.so  (the name fills its 32 bytes"},
        {TARN_TEST_MODULE_CODEC, "a-codec.so", "0  Test Codec  codec  {3C107A51-0288-414D-9E33-5B6001020301}  a-codec.so\n"},
        {TARN_TEST_MODULE_DUP_A, "dup_a.so", "  1  Duplicate A  codec  {3C107A51-0288-414D-9E33-5B6001020307}  dup_a.so\n"},
        {TARN_TEST_MODULE_DUP_B, "dup_b.so", "dup_b.so  same identifier as #1\n"},
        {TARN_TEST_MODULE_DUP_C, "dup_c.so", "dup_c.so  same identifier as #1\n"},
    };
    for (const auto& c : cases) fs::copy_file(c.module, plugins / c.file);
    // No mask is given, so a plain text file is tried and reported as well.
    Spit(plugins / "notes.txt", "not a module");
    Outcome o = Run({"plugins", plugins.string()});
    EXPECT_EQ(o.exit, 1) << o.err;
    // Modules that fail are part of the report on standard output. Nothing may appear among the
    // errors.
    EXPECT_EQ(o.err, "");
    for (const auto& c : cases) EXPECT_NE(o.out.find(c.line), std::string::npos) << c.line << "\n" << o.out;
    // Three modules share one identifier. The listing has to say which of them is created by that
    // identifier, and it is the last, #3, not the first.
    EXPECT_NE(o.out.find("  NewPlugin({3C107A51-0288-414D-9E33-5B6001020307}) creates from #3 (dup_c.so)\n"),
              std::string::npos) << o.out;
    // Only the start of the reason is compared. What follows the colon is left open.
    EXPECT_NE(o.out.find("\n  notes.txt  ResultFailed  not a module: "), std::string::npos) << o.out;
    // Seven of the modules above cannot be used, and notes.txt is the eighth. The duplicates and
    // the module with the overlong name still count as usable.
    EXPECT_NE(o.out.find("8 unavailable:\n"), std::string::npos) << o.out;

    o = Run({"plugins", "--json", plugins.string()});
    EXPECT_EQ(o.exit, 1) << o.err;
    // These are the same findings in JSON. byId is true for the one duplicate that its identifier
    // creates, dup_c.so, and false for dup_b.so. The last part shows that nothing was filtered out
    // or left untried.
    for (const char* part : {"{\"file\":\"unpacked.so\",\"result\":105,\"resultName\":\"ResultFailed\",\"reason\":"
                             "\"wrote past the descriptor\"}",
                             "\"file\":\"dup_b.so\",\"byId\":false,\"sameIdAs\":1}",
                             "\"file\":\"dup_c.so\",\"byId\":true,\"sameIdAs\":1}",
                             "\"file\":\"long_name.so\",\"byId\":true,\"nameUnended\":true}",
                             "\"skipped\":[],\"untried\":[]}"})
        EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;

    // A filter leaves the other kinds out without calling them unavailable.
    const fs::path good = Path("good");
    fs::create_directory(good);
    fs::copy_file(TARN_TEST_MODULE_CODEC, good / "codec.so");
    fs::copy_file(TARN_TEST_MODULE_DEINT, good / "deint.so");
    o = Run({"plugins", "--type", "deint", good.string()});
    // A module left out by the filter is no failure, so the status is 0, unlike the run with a
    // broken file.
    EXPECT_EQ(o.exit, 0) << o.out;
    EXPECT_NE(o.out.find("1 usable plugin in"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("1 skipped by the filter:\n  codec.so  of another kind\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("unavailable"), std::string::npos) << o.out;
    // This is the identifier of the codec module, so now the other file is skipped, and with a
    // different reason than the filter by kind gives.
    o = Run({"plugins", "--json", "--id", "{3C107A51-0288-414D-9E33-5B6001020301}", good.string()});
    EXPECT_EQ(o.exit, 0) << o.out;
    EXPECT_NE(o.out.find("\"unavailable\":[],\"skipped\":[{\"file\":\"deint.so\",\"reason\":\"another plugin "
                         "identifier\"}]"),
              std::string::npos) << o.out;
}

#if !defined(_WIN32)
// A POSIX name may hold a backslash, which the loader's path form reads as a separator.
TEST_F(ToolTest, PluginsRefusesWhatTheLoaderCannotBeHanded) {
    // In the source the backslash is doubled; on disk this is a single directory called odd\dir. A
    // loader that split the name there would look for a directory dir inside odd.
    const fs::path odd = Path("odd\\dir");
    fs::create_directory(odd);
    fs::copy_file(TARN_TEST_MODULE_CODEC, odd / "codec.so");
    ExpectError({"plugins", odd.string()}, odd.string() + ": the plugin loader cannot read a directory path");

    const fs::path plugins = Path("plugins");
    fs::create_directory(plugins);
    fs::copy_file(TARN_TEST_MODULE_CODEC, plugins / "codec.so");
    fs::copy_file(TARN_TEST_MODULE_DEINT, plugins / "sub\\deint.so");
    fs::copy_file(TARN_TEST_MODULE_DEINT, plugins / "sub\\deint.txt");
    // The trailing slash on the directory must make no difference. The mask lets through both .so
    // files and leaves out the .txt copy.
    Outcome o = Run({"plugins", "--mask", "*.so", plugins.string() + "/"});
    // A file that could not be tried gives status 1, although the other plugin is usable and
    // nothing was found to be broken.
    EXPECT_EQ(o.exit, 1) << o.err;
    EXPECT_NE(o.out.find("1 usable plugin in"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("1 not tried:\n  sub\\deint.so  the name holds a backslash"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("deint.txt"), std::string::npos) << o.out;  // the mask leaves it out
}
#endif
#endif

}  // namespace
