// The tool against unlucky and hostile files: outputs that exist (files, links, devices, FIFOs,
// directories), inputs that are not regular files or have the wrong size, files that grow while
// they are read, and a conversion killed by a signal.
#include "ToolTest.h"

#include <atomic>
#include <chrono>
#include <thread>

#if !defined(_WIN32)
#  include <csignal>
#  include <spawn.h>
#  include <sys/stat.h>
#  include <unistd.h>
// POSIX leaves the declaration of environ to the program. The kill test at the end of this file
// copies its entries so that the child gets the same environment, except for TMPDIR.
extern char** environ;
#endif

namespace {

using namespace tarn_tool_test;

// The tests share one pattern. MakeInput writes in.rgb, Writers gives the command lines to run one
// after another, and Names is compared with the exact list of files expected afterwards, so that a
// stray or temporary file fails the test. Writers only builds arguments: its convert commands read
// in.rgb, so MakeInput has to run first.
class ToolFiles : public ToolTest {
protected:
    // The entries of the scratch directory other than the captured output streams, sorted.
    std::vector<std::string> Names(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n != ".stdout" && n != ".stderr") names.push_back(n);
        }
        // A directory iterator gives its entries in no particular order. Sorting makes the result
        // comparable with a literal list, which therefore has to be written in byte order, as in
        // dir.bmp, in.rgb, kept.bmp.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Names() const { return Names(dir_); }

    // The arguments of each command that writes out: a pattern, a raw conversion and (when out has a
    // picture extension) a picture.
    std::vector<std::vector<std::string>> Writers(const std::string& out, bool force) const {
        // The order is part of the contract: the FIFO test matches its expected sizes to these
        // commands by position. The first word of each is the command name, which the tests print
        // as args[0] when a check fails.
        std::vector<std::vector<std::string>> all = {
            {"pattern", "--size", "16x16", "--format", "RGB24", out},
            {"convert", Path("in.rgb").string(), out, "--from", "RGB24", "--size", "16x16", "--to", "I420"},
        };
        // The length is checked first because size() - 4 would wrap around for a shorter name: for
        // NUL, 3 - 4 becomes a huge position and substr throws. The device names have no .bmp
        // ending, so they get the first two commands only.
        if (out.size() > 4 && out.substr(out.size() - 4) == ".bmp")
            all.push_back({"convert", Path("in.rgb").string(), out, "--from", "RGB24", "--size", "16x16"});
        for (auto& a : all)
            if (force) a.push_back("--force");
        return all;
    }
    void MakeInput() const {
        // A frame of 16x16 in RGB24 is 16 * 16 * 3 = 768 bytes, the number the size errors below
        // quote. A fatal assertion is allowed only in a function returning void, and it leaves
        // this helper, not the test that called it.
        ASSERT_EQ(Run({"pattern", "--size", "16x16", "--format", "RGB24", Path("in.rgb").string()}).exit, 0);
    }
};

TEST_F(ToolFiles, OutputsThatExistAreKeptWithoutForce) {
    MakeInput();
    Spit(Path("kept.bmp"), "precious");
    fs::create_directory(Path("dir.bmp"));
    // The directory and the missing parent directory must be refused with and without --force, so
    // they take the loop's value. The existing file is passed false in both rounds, because
    // --force would rightly replace it.
    for (const bool force : {false, true}) {
        for (const auto& args : Writers(Path("kept.bmp").string(), false)) ExpectError(args, "kept.bmp: exists");
        for (const auto& args : Writers(Path("dir.bmp").string(), force)) ExpectError(args, "dir.bmp: is a directory");
        for (const auto& args : Writers(Path("none").string() + "/x.bmp", force))
            ExpectError(args, "x.bmp: no such directory");
    }
    EXPECT_EQ(Slurp(Path("kept.bmp")), "precious");
    EXPECT_TRUE(fs::is_empty(Path("dir.bmp")));
    // After 18 refused commands (two rounds of three outputs with three commands each) only the
    // three entries made by the test remain.
    EXPECT_EQ(Names(), (std::vector<std::string>{"dir.bmp", "in.rgb", "kept.bmp"}));
}

TEST_F(ToolFiles, ForceReplacesRegularFilesAndWritesIntoDevices) {
    MakeInput();
    for (const auto& args : Writers(Path("out.bmp").string(), true)) {
        // The old content is put back before each command. Without this the second command could
        // write nothing and still pass on the output of the first.
        Spit(Path("out.bmp"), "old");
        const Outcome o = Run(args);
        EXPECT_EQ(o.exit, 0) << args[0] << o.err;
        EXPECT_NE(Slurp(Path("out.bmp")), "old") << args[0];
    }
    // A device is written into, not replaced.
#if defined(_WIN32)
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    for (const auto& args : Writers(device, true)) {
        const Outcome o = Run(args);
        EXPECT_EQ(o.exit, 0) << args[0] << o.err;
    }
    // Without --force a device counts as an output that exists, just like a regular file.
    for (const auto& args : Writers(device, false)) ExpectError(args, "exists");
#if !defined(_WIN32)
    // A tool that put a finished temporary file in place of its output by renaming would, if run
    // as root, turn /dev/null into a regular file. The type is looked at again to show that this
    // did not happen.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
#endif
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.rgb", "out.bmp"}));
}

#if !defined(_WIN32)

TEST_F(ToolFiles, ForceKeepsPermissionsFollowsLinksAndFeedsFifos) {
    MakeInput();
    for (const auto& args : Writers(Path("link.bmp").string(), true)) {
        Spit(Path("target.bmp"), "old");
        // The mode is set after the file is written, so it holds whether Spit created the file or
        // reused it. 0640 differs both from 0644, which a new file gets under a umask of 022, and
        // from the 0600 of mkstemp, so finding it afterwards means it was carried over.
        ASSERT_EQ(::chmod(Path("target.bmp").c_str(), 0640), 0);
        // create_symlink fails on a name that exists, so the link of the previous round goes
        // first. Removing a link leaves its target alone, and in the first round there is nothing
        // to remove. The relative target is resolved from the link's own directory.
        fs::remove(Path("link.bmp"));
        fs::create_symlink("target.bmp", Path("link.bmp"));
        const Outcome o = Run(args);
        EXPECT_EQ(o.exit, 0) << args[0] << o.err;
        EXPECT_TRUE(fs::is_symlink(Path("link.bmp"))) << args[0];
        EXPECT_NE(Slurp(Path("target.bmp")), "old") << args[0];
        struct stat st {};
        ASSERT_EQ(::stat(Path("target.bmp").c_str(), &st), 0);
        // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type
        // that st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << args[0];
    }
    ASSERT_EQ(::mkfifo(Path("fifo.bmp").c_str(), 0600), 0);
    // Nobody reads the FIFO here. An ordinary open for writing would wait for a reader, so the
    // refusal has to come before the output is opened.
    for (const auto& args : Writers(Path("fifo.bmp").string(), false)) ExpectError(args, "fifo.bmp: exists");
    // The sizes follow the order of Writers: RGB24 is 768 bytes, I420 is 384, and the BMP is 54 +
    // 768 = 822. A BMP row of 16 pixels is 48 bytes, already a multiple of four, so it has no
    // padding.
    const size_t sizes[] = {16 * 16 * 3, 16 * 16 * 3 / 2, 54 + 16 * 48};
    size_t k = 0;
    for (const auto& args : Writers(Path("fifo.bmp").string(), true)) {
        std::string received;
        // The reader has to run beside the tool, since opening a FIFO for writing waits until the
        // other end is open. It ends when the tool closes the FIFO, and only after the join may
        // received be read here.
        std::thread reader([&] { received = Slurp(Path("fifo.bmp")); });
        const Outcome o = Run(args);
        reader.join();
        EXPECT_EQ(o.exit, 0) << args[0] << o.err;
        EXPECT_EQ(received.size(), sizes[k++]) << args[0];
        struct stat st {};
        // lstat looks at the name itself, so a FIFO replaced by a file or a link would show.
        ASSERT_EQ(::lstat(Path("fifo.bmp").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"fifo.bmp", "in.rgb", "link.bmp", "target.bmp"}));
}

#endif

TEST_F(ToolFiles, InputsMustBeRegularFilesOfTheFrameSize) {
    MakeInput();
    fs::create_directory(Path("dir"));
    // A 1 GB file (sparse) is refused by its size before anything is read.
    { std::ofstream(Path("huge.rgb"), std::ios::binary); }
    // Growing the empty file to 1 << 30 bytes gives the 1073741824 that the expected message
    // names.
    fs::resize_file(Path("huge.rgb"), 1ull << 30);
    const struct {
        std::string input, message;
    } cases[] = {
        {Path("none.rgb").string(), "none.rgb: no such file"},
        {Path("dir").string(), "dir: is a directory"},
        {Path("huge.rgb").string(), "huge.rgb: 1073741824 bytes, but a RGB24 frame of 16x16 has 768"},
#if defined(_WIN32)
        {"NUL", "NUL: not a regular file"},
#else
        {"/dev/zero", "/dev/zero: not a regular file"},
        {"/dev/null", "/dev/null: not a regular file"},
        {Path("fifo").string(), "fifo: not a regular file"},  // no writer: must not wait for one
#endif
    };
#if !defined(_WIN32)
    // The table above holds only the path of the FIFO, so it is enough to create it before the
    // loop runs the commands.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
#endif
    for (const auto& c : cases)
        ExpectError({"convert", c.input, Path("out.png").string(), "--from", "RGB24", "--size", "16x16"}, c.message);
    EXPECT_FALSE(fs::exists(Path("out.png")));

    // Standard input, by "-", of exactly the frame's size.
    Outcome o = Run({"convert", "-", Path("out.png").string(), "--from", "RGB24", "--size", "16x16"}, Path("in.rgb").string());
    EXPECT_EQ(o.exit, 0) << o.err;
    // A PNG file starts with the byte 0x89, and the letters follow from offset 1.
    EXPECT_EQ(Slurp(Path("out.png")).substr(1, 3), "PNG");
    Spit(Path("short.rgb"), std::string(700, 'x'));
    o = Run({"convert", "-", Path("x.png").string(), "--from", "RGB24", "--size", "16x16"}, Path("short.rgb").string());
    EXPECT_EQ(o.exit, 2);
    EXPECT_NE(o.err.find("standard input: 700 bytes, but a RGB24 frame of 16x16 has 768"), std::string::npos) << o.err;
    // The 768 bytes of in.rgb are now offered for a frame of 8 * 8 * 3 = 192 bytes. Too much input
    // on a stream is reported as more than the frame's size, while too little, as above, is
    // reported with its exact count.
    o = Run({"convert", "-", Path("x.png").string(), "--from", "RGB24", "--size", "8x8"}, Path("in.rgb").string());
    EXPECT_EQ(o.exit, 2);
    EXPECT_NE(o.err.find("standard input: more than 192 bytes"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(Path("x.png")));
}

#if !defined(_WIN32)

TEST_F(ToolFiles, PermissionDeniedIsSaid) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may read and write anywhere";
    MakeInput();
    fs::create_directory(Path("locked"));
    // Mode 0500 lets the directory be listed and entered but not written, so creating x.bmp in it
    // fails even with --force.
    ASSERT_EQ(::chmod(Path("locked").c_str(), 0500), 0);
    for (const auto& args : Writers(Path("locked").string() + "/x.bmp", true)) ExpectError(args, "x.bmp: permission denied");
    // Reading is taken away only after the loop above, because the convert commands of Writers
    // have to get past in.rgb to reach the locked directory.
    ASSERT_EQ(::chmod(Path("in.rgb").c_str(), 0), 0);
    ExpectError({"convert", Path("in.rgb").string(), Path("o.png").string(), "--from", "RGB24", "--size", "16x16"},
                "in.rgb: permission denied");
    const Outcome o = Run({"watermark", "code", Path("in.rgb").string()});
    EXPECT_EQ(o.out, Path("in.rgb").string() + ": cannot compute (permission denied)\n");
    ::chmod(Path("locked").c_str(), 0700);
}

#endif

TEST_F(ToolFiles, EveryCommandTakesTheSameFrameSizes) {
    // 8192x8192 is the largest square frame a picture can be made of; one more column pair is refused
    // at once, before any input is looked at (the input here does not even exist).
    for (const char* size : {"8194x8192", "16384x16384", "16384x4098"}) {
        ExpectError({"pattern", "--size", size, "--format", "I420", Path("p.raw").string()}, "--size");
        ExpectError({"convert", Path("none").string(), Path("c.png").string(), "--from", "I420", "--size", size},
                    "--size: " + std::string(size) + " has more than 67108864 pixels");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(ToolFiles, WatermarkSaysWhyAFileCannotBeUsed) {
    fs::create_directory(Path("dir"));
    std::vector<std::pair<std::string, std::string>> cases = {
        {Path("none").string(), "no such file"},
        {Path("dir").string(), "is a directory"},
#if defined(_WIN32)
        {"NUL", "not a regular file"},
#else
        {"/dev/zero", "not a regular file"},
        {Path("fifo").string(), "not a regular file"},
#endif
    };
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
#endif
    for (const auto& [file, why] : cases) {
        const struct {
            const char* action;
            const char* status;
        } actions[] = {{"code", "cannot compute"}, {"verify", "cannot check"}, {"sign", "not signed"}};
        // Each action has its own status words but shares the reason in brackets. The whole line
        // is compared, so the file name must also come back as it was given.
        for (const auto& a : actions) {
            const Outcome o = Run({"watermark", a.action, file});
            EXPECT_EQ(o.exit, 2) << a.action << " " << file;
            EXPECT_EQ(o.out, file + ": " + a.status + " (" + why + ")\n") << a.action;
        }
    }
}

// Appends to a file from another thread until stopped, as a recorder that is still writing would.
class Appender {
public:
    // The constructor returns only once a byte has been appended, so the tool is never started
    // before the writer is at work.
    explicit Appender(const fs::path& p) : thread_([this, p] {
        // In append mode each write goes to the current end of the file, so the writer does not
        // overwrite what another process has added in the meantime.
        std::ofstream out(p, std::ios::binary | std::ios::app);
        while (!stop_) {
            out << 'x' << std::flush;
            // Counted after the flush, so that a count above zero means the stream has already
            // handed the byte to the file.
            ++appended_;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }) {
        while (appended_ == 0) std::this_thread::yield();
    }
    // Stops and gives the number of bytes appended.
    size_t Stop() {
        // May be called more than once: a joined thread is no longer joinable. The destructor
        // relies on this, and calls it so that a failed assertion that leaves the test early does
        // not destroy a running thread, which would end the program. The count is final only after
        // the join.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return static_cast<size_t>(appended_);
    }
    ~Appender() { Stop(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> appended_{0};
    // Declared last because members are initialized in the order of declaration: the thread uses
    // both atomics as soon as it starts.
    std::thread thread_;
};

TEST_F(ToolFiles, WatermarkRefusesFilesThatChangeWhileRead) {
    // Large enough that reading it takes many times the appender's step.
    std::string data(size_t{48} << 20, '\0');
    // One byte in each 4096 gets the number of its block, modulo 256, so the blocks are not all
    // alike.
    for (size_t i = 0; i < data.size(); i += 4096) data[i] = static_cast<char>(i >> 12);
    const fs::path rec = Path("rec.bin");
    Spit(rec, data);

    Appender growing(rec);
    const Outcome signing = Run({"watermark", "sign", rec.string()});
    // The writer is stopped before the size is looked at, so that the count and the file agree.
    const size_t appended = growing.Stop();
    EXPECT_EQ(signing.exit, 2);
    EXPECT_EQ(signing.out, rec.string() + ": not signed (the file changed while it was read)\n");
    // Nothing was appended but the other writer's bytes.
    EXPECT_EQ(fs::file_size(rec), data.size() + appended);

    // Signed and verified with nobody writing, so that the refusals below can come only from the
    // second writer.
    ASSERT_EQ(Run({"watermark", "sign", rec.string()}).exit, 0);
    ASSERT_EQ(Run({"watermark", "verify", rec.string()}).exit, 0);
    Appender again(rec);
    const Outcome verifying = Run({"watermark", "verify", rec.string()});
    const Outcome coding = Run({"watermark", "code", rec.string()});
    again.Stop();
    EXPECT_EQ(verifying.exit, 2);
    EXPECT_EQ(verifying.out, rec.string() + ": cannot check (the file changed while it was read)\n");
    EXPECT_EQ(coding.exit, 2);
    EXPECT_EQ(coding.out, rec.string() + ": cannot compute (the file changed while it was read)\n");
    // Still again, the appended bytes are found.
    EXPECT_EQ(Run({"watermark", "verify", rec.string()}).exit, 1);
}

#if !defined(_WIN32)

TEST_F(ToolFiles, AKilledConversionLeavesNoFileBehind) {
    // A frame large enough that encoding it takes a while, killed at several moments of its work.
    const fs::path in = Path("big.rgb"), temp = Path("tmp");
    fs::create_directory(temp);
    ASSERT_EQ(Run({"pattern", "--size", "4096x2048", "--format", "RGB24", in.string()}).exit, 0);
    const std::string tmpdir = "TMPDIR=" + temp.string();
    fs::create_directory(Path("ref"));
    for (const char* out : {"out.png", "out.tif", "out.raw"}) {
        const auto command = [&](const fs::path& to) {
            std::vector<std::string> args = {"convert", in.string(), to.string(), "--from", "RGB24", "--size", "4096x2048"};
            if (std::string(out) == "out.raw") args.insert(args.end(), {"--to", "YUYV"});
            return args;
        };
        // What a run that is not interrupted writes.
        ASSERT_EQ(Run(command(Path("ref") / out)).exit, 0);
        const std::string complete = Slurp(Path("ref") / out);
        for (const int delay : {5, 30, 60, 100, 150, 250}) {
            std::vector<std::string> args = command(Path(out));
            // The tool's path becomes argv[0]. An emulator, if there is one, goes in front of it,
            // so args[0] is in both cases the program to start.
            args.insert(args.begin(), TARN_TOOL_PATH);
#if defined(TARN_TEST_EMULATOR_ARGV)
            args.insert(args.begin(), {TARN_TEST_EMULATOR_ARGV});
#endif
            std::vector<char*> argv;
            // The pointers lead into the strings of args, so args must not change from here until
            // the process is started.
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            std::vector<char*> env;
            // An inherited TMPDIR is left out before the test's own is added; with two entries of
            // one name it would be open which one counts.
            for (char** e = environ; *e != nullptr; ++e)
                if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
            std::string tmp = tmpdir;
            env.push_back(tmp.data());
            env.push_back(nullptr);
            pid_t pid = 0;
            ASSERT_EQ(::posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), env.data()), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
            // Either the conversion finished before the signal or the signal ended it. An exit
            // with another status, or another signal such as a crash, fails.
            EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
                << out << " after " << delay << " ms";
            // No output, or the complete one (the signal may come after the file was put in place),
            // and nothing else under any name.
            const bool written = fs::exists(Path(out));
            const std::vector<std::string> expected =
                written ? std::vector<std::string>{"big.rgb", out, "ref", "tmp"} : std::vector<std::string>{"big.rgb", "ref", "tmp"};
            EXPECT_EQ(Names(), expected) << out << " after " << delay << " ms";
            if (written) {
                // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of
                // picture data.
                EXPECT_TRUE(Slurp(Path(out)) == complete) << out << " after " << delay << " ms";
            }
            EXPECT_EQ(Names(temp), std::vector<std::string>{}) << out << " after " << delay << " ms";
            // The command has no --force, so an output left here would make the next round fail.
            // If there is none, nothing happens.
            fs::remove(Path(out));
        }
    }
}

#endif

}  // namespace
