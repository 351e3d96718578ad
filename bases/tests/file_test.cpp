// Output files and regular-file input against what may stand at a path: files, links, devices,
// FIFOs, directories, missing directories; and the signal clean-up of temporary files.
#include <gtest/gtest.h>

#include <tarn/File.h>
#include <tarn/Text.h>
#include <tarn/Xml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#else
#  include <csignal>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using Tarn::FileError;
using Tarn::OutputFile;

// Runs output files, regular-file reading and the XML reader and writer against real paths of many
// kinds, checking the result, the reason given and what is left on disk. The fixture gives each
// test an empty directory. Its Write helper takes an output through Create, Write and Commit and
// returns a single reason, while Slurp and Spit read and prepare contents with standard streams,
// independently of the library. Listing makes a stray temporary file visible. Platform tests
// follow the common ones, and the signal test works in a forked child so that the signal ends only
// that process.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is destroyed at the end of the statement, so the bytes are in the file when
// this returns. A failed open is not reported.
void Spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

class FileRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarn-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes leftovers of an interrupted run; the exact Listing checks would otherwise see
        // foreign names.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports instead of throwing, so a directory that cannot be
        // removed does not fail a test that has passed.
        fs::remove_all(dir_, ec);
    }
    fs::path At(const std::string& name) const { return dir_ / name; }
    static std::wstring W(const fs::path& p) { return Tarn::Utf8ToWide(p.string()); }

    // The names in the directory, sorted; a temporary file left behind shows here.
    std::string Listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared with fixed text. Every name is followed by a space, hence expected texts such
        // as "d ".
        std::sort(names.begin(), names.end());
        std::string all;
        for (const std::string& n : names) all += n + " ";
        return all;
    }

    // Writes text to path through an output file; the failure reason, or None.
    static FileError Write(const fs::path& path, int mode, const std::string& text) {
        OutputFile out;
        // Starts as Failed so that a reason Create or Commit forgets to set cannot pass for None.
        FileError why = FileError::Failed;
        if (!out.Create(W(path), mode, &why)) return why;
        // Write takes no reason argument, so Failed stands for it here. On each early return the
        // destructor of out drops the uncommitted output.
        if (!out.Write(text.data(), text.size())) return FileError::Failed;
        if (!out.Commit(&why)) return why;
        return FileError::None;
    }

    fs::path dir_;
};

TEST_F(FileRulesTest, OutputToNothingAndToRegularFiles) {
    // Each row gives what stands at the path, the mode, and then the expected reason and contents.
    // Only CreateNew over an existing file refuses, and it leaves the old text.
    const struct {
        const char* name;
        const char* before;  // null: nothing there
        int mode;
        FileError expected;
        const char* after;  // the file's text afterwards
    } cases[] = {
        {"new-create", nullptr, OutputFile::CreateNew, FileError::None, "new"},
        {"new-replace", nullptr, OutputFile::Replace, FileError::None, "new"},
        {"old-create", "old", OutputFile::CreateNew, FileError::Exists, "old"},
        {"old-replace", "old", OutputFile::Replace, FileError::None, "new"},
    };
    for (const auto& c : cases) {
        if (c.before != nullptr) Spit(At(c.name), c.before);
        EXPECT_EQ(Write(At(c.name), c.mode, "new"), c.expected) << c.name;
        EXPECT_EQ(Slurp(At(c.name)), c.after) << c.name;
    }
    EXPECT_EQ(Listing(), "new-create new-replace old-create old-replace ");
}

TEST_F(FileRulesTest, DirectoriesAndMissingDirectoriesAreRefused) {
    fs::create_directory(At("d"));
    for (int mode : {OutputFile::CreateNew, OutputFile::Replace}) {
        EXPECT_EQ(Write(At("d"), mode, "x"), FileError::IsDirectory) << mode;
        // The missing parent directory is not created on the way; the final listing confirms that.
        EXPECT_EQ(Write(At("none") / "x", mode, "x"), FileError::NotFound) << mode;
    }
    EXPECT_TRUE(fs::is_directory(At("d")));
    // The path names the directory itself, so this shows that no temporary file was left inside it
    // either.
    EXPECT_TRUE(fs::is_empty(At("d")));
    EXPECT_EQ(Listing(), "d ");
}

TEST_F(FileRulesTest, UncommittedOutputLeavesNothing) {
    Spit(At("old"), "old");
    {
        // Two ways to abandon an output: b is discarded explicitly, while a is left to its
        // destructor at the closing brace. That is why the listing is checked after the block.
        OutputFile a, b;
        ASSERT_TRUE(a.Create(W(At("new")), OutputFile::CreateNew));
        ASSERT_TRUE(b.Create(W(At("old")), OutputFile::Replace));
        EXPECT_TRUE(a.Write("partial", 7));
        EXPECT_TRUE(b.Write("partial", 7));
        b.Discard();
        EXPECT_FALSE(b.Commit());  // nothing left to commit
    }
    EXPECT_EQ(Listing(), "old ");
    EXPECT_EQ(Slurp(At("old")), "old");
}

TEST_F(FileRulesTest, CreateNewNeverReplacesWhatAppearsMeanwhile) {
    OutputFile out;
    ASSERT_TRUE(out.Create(W(At("f")), OutputFile::CreateNew));
    ASSERT_TRUE(out.Write("late", 4));
    // Plays another process that creates the file between Create and Commit. The check made by
    // Create is outdated by then, so Commit has to find the file itself and leave it alone.
    Spit(At("f"), "first");
    FileError why = FileError::None;
    EXPECT_FALSE(out.Commit(&why));
    EXPECT_EQ(why, FileError::Exists);
    EXPECT_EQ(Slurp(At("f")), "first");
    EXPECT_EQ(Listing(), "f ");
}

TEST_F(FileRulesTest, ReadingRegularFilesOnly) {
    Spit(At("doc"), "twelve bytes");
    fs::create_directory(At("d"));
    // The document has 12 bytes, so limit 12 succeeds and 11 fails: the limit is inclusive.
    const struct {
        fs::path path;
        unsigned long long limit;
        FileError expected;
    } cases[] = {
        {At("doc"), 100, FileError::None},
        {At("doc"), 12, FileError::None},
        {At("doc"), 11, FileError::TooLarge},
        {At("missing"), 100, FileError::NotFound},
        {At("d"), 100, FileError::IsDirectory},
    };
    for (const auto& c : cases) {
        std::string text;
        FileError why = FileError::Failed;
        EXPECT_EQ(Tarn::FileIo::ReadRegularFile(W(c.path), c.limit, text, &why), c.expected == FileError::None ? 1 : 0)
            << c.path << " " << c.limit;
        EXPECT_EQ(why, c.expected) << c.path << " " << c.limit;
        // On failure the text must be empty, so a caller cannot take part of a refused file for
        // its contents.
        EXPECT_EQ(text, c.expected == FileError::None ? "twelve bytes" : "") << c.path;
    }
}

TEST_F(FileRulesTest, XmlWriterReplacesOnlyWhenComplete) {
    Spit(At("doc.xml"), "old");
    Tarn::XmlWriter writer;
    ASSERT_TRUE(writer.Open(W(At("doc.xml"))));
    EXPECT_EQ(Slurp(At("doc.xml")), "old");  // Open changes nothing
    ASSERT_TRUE(writer.BeginDocument("utf-8"));
    ASSERT_TRUE(writer.BeginElement(L"Tarn"));
    EXPECT_EQ(Slurp(At("doc.xml")), "old");
    // Also closes the Tarn element, which is still open. Only now does the document go from memory
    // to the file.
    ASSERT_TRUE(writer.EndDocument());
    // Looks only for the start of the tag, which leaves the writer free in how it lays out the
    // declaration and the empty element.
    EXPECT_NE(Slurp(At("doc.xml")).find("<Tarn"), std::string::npos);
    EXPECT_EQ(Listing(), "doc.xml ");

    // A writer opened on a new path creates nothing until the document is finished.
    Tarn::XmlWriter unfinished;
    ASSERT_TRUE(unfinished.Open(W(At("new.xml"))));
    ASSERT_TRUE(unfinished.BeginDocument("utf-8"));
    EXPECT_EQ(Listing(), "doc.xml ");
    Tarn::XmlWriter inDirectory;
    fs::create_directory(At("d"));
    // Open already reports a path that cannot be written, before a document is built for nothing.
    EXPECT_FALSE(inDirectory.Open(W(At("d"))));
    EXPECT_FALSE(inDirectory.Open(W(At("none") / "x.xml")));
}

TEST_F(FileRulesTest, XmlReaderRefusesLargeAndIrregularDocuments) {
    Tarn::XmlReader reader;
    Spit(At("ok.xml"), "<Tarn/>");
    EXPECT_TRUE(reader.Open(W(At("ok.xml"))));
    // One byte over the limit, as a sparse file: refused by its size, before anything is read.
    {
        std::ofstream big(At("big.xml"), std::ios::binary);
        big << "<Tarn/>";
    }
    // The stream's block has ended, so the file is closed before it is extended. The size becomes
    // 67108864 + 1 bytes.
    fs::resize_file(At("big.xml"), Tarn::XmlReader::MaxDocumentSize + 1);
    EXPECT_FALSE(reader.Open(W(At("big.xml"))));
    // The document from ok.xml was loaded until the failed Open; a null root shows that it was
    // dropped and not kept.
    EXPECT_EQ(reader.GetRootElement(), nullptr);
    fs::create_directory(At("d"));
    EXPECT_FALSE(reader.Open(W(At("d"))));
}

#if defined(_WIN32)

TEST_F(FileRulesTest, WindowsDevicesAreWrittenIntoNotReplaced) {
    EXPECT_EQ(Write(L"NUL", OutputFile::Replace, "into the device"), FileError::None);
    // The device counts as something already at the path, so CreateNew refuses it as it would a
    // file.
    EXPECT_EQ(Write(L"NUL", OutputFile::CreateNew, "x"), FileError::Exists);
    std::string text;
    FileError why = FileError::None;
    EXPECT_FALSE(Tarn::FileIo::ReadRegularFile(L"NUL", 100, text, &why));
    EXPECT_EQ(why, FileError::NotRegular);
}

TEST_F(FileRulesTest, WindowsReplacementKeepsAttributes) {
    Spit(At("kept"), "old");
    ASSERT_TRUE(SetFileAttributesW(W(At("kept")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(Write(At("kept"), OutputFile::Replace, "new"), FileError::None);
    EXPECT_EQ(Slurp(At("kept")), "new");
    // The attribute was set on the old file, so finding it here shows that it was carried over to
    // the replacement.
    EXPECT_NE(GetFileAttributesW(W(At("kept")).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(Listing(), "kept ");
}

#else

TEST_F(FileRulesTest, ReplacementKeepsPermissionsAndIsANewFile) {
    // 0444 is the telling case: the file itself cannot be opened for writing by an ordinary owner,
    // yet replacing it needs write permission only on the directory.
    for (const mode_t mode : {0600, 0640, 0444, 0755}) {
        // The name uses the decimal value, so 0600 becomes "m384"; it only has to differ for each
        // mode.
        const fs::path p = At("m" + std::to_string(mode));
        Spit(p, "old");
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
        struct stat before {}, after {};
        ASSERT_EQ(::stat(p.c_str(), &before), 0);
        EXPECT_EQ(Write(p, OutputFile::Replace, "new"), FileError::None) << mode;
        ASSERT_EQ(::stat(p.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        // Replaced in one step by another file, not rewritten in place.
        EXPECT_NE(after.st_ino, before.st_ino) << mode;
        EXPECT_EQ(Slurp(p), "new");
    }
    // A new file gets the permissions the process's umask leaves.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(Write(At("fresh"), OutputFile::CreateNew, "x"), FileError::None);
    struct stat fresh {};
    ASSERT_EQ(::stat(At("fresh").c_str(), &fresh), 0);
    // With a umask of 022, for example, 0666 & ~022 gives 0644.
    EXPECT_EQ(fresh.st_mode & 0777, 0666u & ~mask);
}

TEST_F(FileRulesTest, LinksAreFollowedNotReplaced) {
    fs::create_directory(At("sub"));
    Spit(At("sub") / "target", "old");
    ASSERT_EQ(::chmod(At("sub/target").c_str(), 0600), 0);
    // A relative target is resolved from the directory that holds the link, not from the working
    // directory, so this one means sub/target under the test's directory.
    fs::create_symlink("sub/target", At("link"));
    fs::create_symlink("link", At("chain"));           // a link to a link
    fs::create_symlink("sub/absent", At("dangling"));  // names a file that does not exist yet
    // Names itself, so following it never reaches a file; the attempt below has to end with Failed
    // and not run on.
    fs::create_symlink("loop", At("loop"));

    EXPECT_EQ(Write(At("link"), OutputFile::CreateNew, "x"), FileError::Exists);
    EXPECT_EQ(Slurp(At("sub/target")), "old");
    EXPECT_EQ(Write(At("chain"), OutputFile::Replace, "through two links"), FileError::None);
    EXPECT_TRUE(fs::is_symlink(At("link")));
    EXPECT_TRUE(fs::is_symlink(At("chain")));
    EXPECT_EQ(Slurp(At("sub/target")), "through two links");
    struct stat st {};
    ASSERT_EQ(::stat(At("sub/target").c_str(), &st), 0);
    // The permissions kept are those of the file at the end of the chain, set to 0600 above.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Replace creates the file that the link names and leaves the link in place.
    EXPECT_EQ(Write(At("dangling"), OutputFile::Replace, "made"), FileError::None);
    EXPECT_TRUE(fs::is_symlink(At("dangling")));
    EXPECT_EQ(Slurp(At("sub/absent")), "made");
    EXPECT_EQ(Write(At("dangling"), OutputFile::CreateNew, "x"), FileError::Exists);

    EXPECT_EQ(Write(At("loop"), OutputFile::Replace, "x"), FileError::Failed);
    EXPECT_EQ(Listing(), "chain dangling link loop sub ");
}

TEST_F(FileRulesTest, DevicesAndFifosAreWrittenIntoNeverReplaced) {
    // /dev/full takes the open and refuses every write: the failure is reported, the device stays.
    EXPECT_EQ(Write("/dev/null", OutputFile::Replace, "into the device"), FileError::None);
    EXPECT_EQ(Write("/dev/full", OutputFile::Replace, "no room"), FileError::Failed);
    EXPECT_EQ(Write("/dev/null", OutputFile::CreateNew, "x"), FileError::Exists);
    for (const char* device : {"/dev/null", "/dev/full"}) {
        struct stat st {};
        ASSERT_EQ(::stat(device, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
    }

    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
    EXPECT_EQ(Write(At("fifo"), OutputFile::CreateNew, "x"), FileError::Exists);  // no reader needed to refuse
    Tarn::XmlWriter writer;
    EXPECT_TRUE(writer.Open(W(At("fifo"))));  // without waiting for a reader
    std::string received;
    // Opening a FIFO for reading normally waits for a writer, so the reader needs its own thread
    // and has to be started before the output is written.
    std::thread reader([&] { received = Slurp(At("fifo")); });
    EXPECT_EQ(Write(At("fifo"), OutputFile::Replace, "through the pipe"), FileError::None);
    // Slurp reads until end of file, which comes once the writing end is closed, so the join also
    // shows that Write let go of the FIFO.
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    struct stat st {};
    ASSERT_EQ(::lstat(At("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A reader that goes away: the write fails (and the process lives on, SIGPIPE not raised).
    {
        OutputFile out;
        // Opens the reading end just long enough for Create to find a reader, then closes it.
        std::thread opener([&] {
            const int fd = ::open(At("fifo").c_str(), O_RDONLY);
            ::close(fd);
        });
        ASSERT_TRUE(out.Create(W(At("fifo")), OutputFile::Replace));
        // Joined before anything is written, so the reader is certainly gone and the write cannot
        // succeed by landing in the pipe's buffer while it is still open.
        opener.join();
        const std::string block(1 << 20, 'x');  // more than the pipe holds
        EXPECT_FALSE(out.Write(block.data(), block.size()));
        // A failed write must stay failed: Commit may not report success for an output that is
        // incomplete.
        EXPECT_FALSE(out.Commit());
    }
    EXPECT_EQ(Listing(), "fifo ");
}

TEST_F(FileRulesTest, ReadingRefusesDevicesAndFifosWithoutBlocking) {
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);  // no writer: a blocking open would wait forever
    // The link shows that the kind of the file it leads to is what counts, not that of the link.
    fs::create_symlink("fifo", At("to-fifo"));
    for (const fs::path& p : {At("fifo"), At("to-fifo"), fs::path("/dev/zero"), fs::path("/dev/null")}) {
        Tarn::FileIo f;
        FileError why = FileError::None;
        EXPECT_FALSE(f.OpenRegular(W(p), Tarn::FileIo::AccessRead, &why)) << p;
        EXPECT_EQ(why, FileError::NotRegular) << p;
        std::string text;
        EXPECT_FALSE(Tarn::FileIo::ReadRegularFile(W(p), 1 << 20, text, &why)) << p;
        EXPECT_EQ(why, FileError::NotRegular) << p;
        Tarn::XmlReader reader;
        EXPECT_FALSE(reader.Open(W(p))) << p;
    }
}

TEST_F(FileRulesTest, AFileThatGrowsWhileReadIsRefused) {
    // A kernel file: regular, its size 0, and yet it has contents, as a file that grew once its size was taken.
    std::string text;
    FileError why = FileError::None;
    // The limit of 1 MiB is far above what this file holds, so the refusal comes from the mismatch
    // with the reported size and not from the limit.
    EXPECT_FALSE(Tarn::FileIo::ReadRegularFile(L"/proc/self/status", 1 << 20, text, &why));
    EXPECT_EQ(why, FileError::Changed);
}

TEST_F(FileRulesTest, PermissionDeniedIsSaid) {
    // Permission bits do not hold root back, so the refusals expected below would not occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    fs::create_directory(At("locked"));
    Spit(At("locked") / "f", "x");
    // 0500 allows looking up names but not adding any: creating "new" fails, while "f", written
    // beforehand, can still be reached for the second half.
    ASSERT_EQ(::chmod(At("locked").c_str(), 0500), 0);
    EXPECT_EQ(Write(At("locked") / "new", OutputFile::CreateNew, "x"), FileError::AccessDenied);
    ASSERT_EQ(::chmod(At("locked/f").c_str(), 0), 0);
    std::string text;
    FileError why = FileError::None;
    EXPECT_FALSE(Tarn::FileIo::ReadRegularFile(W(At("locked") / "f"), 100, text, &why));
    EXPECT_EQ(why, FileError::AccessDenied);
    ::chmod(At("locked").c_str(), 0700);
}

// A child process that prepares outputs and then receives sig; what it leaves behind.
std::string AfterSignal(const fs::path& dir, int sig, bool handlers, int& status) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Installed after the fork, so the test process keeps its own signal handling.
        if (handlers) OutputFile::RemoveTemporariesOnSignals();
        OutputFile unnamed;
        unnamed.Create(Tarn::Utf8ToWide((dir / "out").string()), OutputFile::CreateNew);
        unnamed.Write("partial", 7);
        // Supplies only a path; the file at it is made by the next line, as outside code given the
        // name would do. The signal ends the child without running destructors, so only a handler
        // can remove that file.
        Tarn::TemporaryName named(Tarn::Utf8ToWide((dir / "picture").string()));
        Spit(Tarn::WideToUtf8(named.Path()), "partial picture");
        ::kill(::getpid(), sig);
        ::_exit(0);  // not reached when the signal ends the process
    }
    ::waitpid(child, &status, 0);
    // The child has been waited for, so the directory no longer changes while it is listed.
    std::string all;
    for (const auto& e : fs::directory_iterator(dir)) all += e.path().filename().string() + " ";
    return all;
}

TEST_F(FileRulesTest, SignalsRemoveTemporaryFiles) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        int status = 0;
        EXPECT_EQ(AfterSignal(dir_, sig, true, status), "") << sig;
        // The signal still ends the process as it would have.
        EXPECT_TRUE(WIFSIGNALED(status)) << sig;
        // WTERMSIG has a meaning only for a process that a signal ended.
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
    }
    // Without the handlers the named temporary stays (what the handlers are for); the unnamed output
    // never had a name.
    int status = 0;
    const std::string left = AfterSignal(dir_, SIGTERM, false, status);
    // rfind with position 0 tests for a prefix. The temporary name is a dot, the target's name,
    // another dot and an ending that is not fixed here.
    EXPECT_EQ(left.rfind(".picture.", 0), 0u) << left;
    EXPECT_EQ(left.find("out"), std::string::npos) << left;
}

#endif

}  // namespace
