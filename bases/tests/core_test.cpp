// Locks, identifiers, threads, text and files of the base library.
#include <tarn/Cs.h>
#include <tarn/File.h>
#include <tarn/Guid.h>
#include <tarn/Text.h>
#include <tarn/Thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <type_traits>

namespace {

namespace fs = std::filesystem;

// Checks the lock, identifier, thread, text and file classes by calling them and comparing the
// results, using real threads and real files. The lock and thread tests judge state by what a
// second thread manages to do. The identifier tests pin the byte layout as well as the text form,
// whole and damaged. The file tests run in a fixture that gives each one an empty directory and
// deletes it afterwards.
TEST(CsTest, ReentrantAndCopiesAreIndependent) {
    Tarn::Cs cs;
    cs.Lock();
    cs.Lock();  // the holder may take it again
    Tarn::Cs copy(cs);
    // The copy is a new, unlocked lock: another thread takes it at once.
    auto other = std::async(std::launch::async, [&] {
        Tarn::CsLocker hold(copy);
        return 1;
    });
    // The bounded wait turns a lock that is still held into a failed check here, where a plain
    // get() would just block.
    EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    cs.Unlock();
    // Still held once: another thread must wait until the second release.
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        Tarn::CsLocker hold(cs);
        taken = true;
    });
    // Gives the waiter time to reach the lock. If it starts late, taken is still false, so a slow
    // machine cannot fail the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken);
    cs.Unlock();
    waiter.join();
    EXPECT_TRUE(taken);
}

TEST(GuidTest, LayoutAndTextForm) {
    static_assert(sizeof(Tarn::Guid) == 16);
    static_assert(std::is_standard_layout_v<Tarn::Guid> && std::is_trivially_copyable_v<Tarn::Guid>);
    Tarn::Guid zero;
    EXPECT_TRUE(zero.IsNull());
    const std::wstring text = L"{E4069A28-BB6E-4776-AF24-163DC7802B7F}";
    const Tarn::Guid g = Tarn::Guid::FromString(text);
    // E4069A28 is stored lowest byte first as 28 9A 06 E4, BB6E as 6E BB and 4776 as 76 47; from
    // AF24 on, bytes follow text order.
    const unsigned char bytes[16] = {0x28, 0x9A, 0x06, 0xE4, 0x6E, 0xBB, 0x76, 0x47,
                                     0xAF, 0x24, 0x16, 0x3D, 0xC7, 0x80, 0x2B, 0x7F};
    EXPECT_EQ(std::memcmp(g.Bytes, bytes, 16), 0);
    EXPECT_EQ(g.ToString(), text);
    EXPECT_EQ(Tarn::Guid::FromString(L"e4069a28-bb6e-4776-af24-163dc7802b7f"), g);
    // The two 37-character texts keep their brace and fail the length check. The other two
    // 38-character texts lose both braces and then fail at a digit or hyphen position.
    for (const wchar_t* bad : {L"", L"{E4069A28-BB6E-4776-AF24-163DC7802B7}", L"{E4069A28BBB6E-4776-AF24-163DC7802B7F}",
                               L"{G4069A28-BB6E-4776-AF24-163DC7802B7F}", L"{E4069A28-BB6E-4776-AF24-163DC7802B7F"}) {
        Tarn::Guid out;
        EXPECT_FALSE(Tarn::Guid::TryParse(bad, out)) << bad;
        EXPECT_TRUE(Tarn::Guid::FromString(bad).IsNull());
    }
}

// One character that is not a hex digit, at any digit position, or a digit in place of a hyphen,
// makes the whole text invalid (with or without braces).
TEST(GuidTest, EveryPositionIsChecked) {
    const std::wstring good = L"E4069A28-BB6E-4776-AF24-163DC7802B7F";
    // Must hold first: if the undamaged text were refused, the failures expected below would prove
    // nothing.
    ASSERT_FALSE(Tarn::Guid::FromString(good).IsNull());
    // Just outside each range of hex digits, and a digit that is not ASCII (ARABIC-INDIC DIGIT ONE).
    const std::wstring notDigits(L"Gg/:@` \0\x0661", 9);
    const std::wstring notHyphens = L"0A_";
    // Covers 32 digit positions with 9 characters and 4 hyphen positions with 3, so 300 damaged
    // texts, each tried bare and in braces.
    for (size_t at = 0; at < good.size(); ++at) {
        const bool hyphen = at == 8 || at == 13 || at == 18 || at == 23;
        for (const wchar_t c : hyphen ? notHyphens : notDigits) {
            std::wstring text = good;
            text[at] = c;
            for (const std::wstring& form : {text, L"{" + text + L"}"}) {
                Tarn::Guid out;
                EXPECT_FALSE(Tarn::Guid::TryParse(form, out)) << "position " << at << " char " << static_cast<int>(c);
                EXPECT_TRUE(Tarn::Guid::FromString(form).IsNull()) << "position " << at << " char " << static_cast<int>(c);
            }
        }
    }
}

TEST(GuidTest, OrderIsByUnsignedBytesInMemoryOrder) {
    Tarn::Guid a, b;
    a.Bytes[0] = 0x01;
    b.Bytes[0] = 0xFF;  // would be negative as a signed byte
    EXPECT_LT(a.Compare(b), 0);
    EXPECT_GT(b.Compare(a), 0);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    Tarn::Guid c = a;
    c.Bytes[15] = 1;  // the last byte decides when the others are equal
    EXPECT_LT(a.Compare(c), 0);
    EXPECT_EQ(a.Compare(a), 0);
    EXPECT_TRUE(a.Test(a));
    EXPECT_FALSE(a.Test(c));
    EXPECT_TRUE(a == a && a != c);
}

// Smallest complete subclass: the body counts turns until it is asked to stop, and allowStart
// becomes the answer of OnPreThreadStart, so 0 makes StartThread refuse.
class CountingThread : public Tarn::Thread {
public:
    explicit CountingThread(int allowStart = 1) : allowStart_(allowStart) {}
    // Written out because std::atomic cannot be copied, which would delete the implicit copy
    // constructor. The copy's count starts at 0.
    CountingThread(const CountingThread& other) : Tarn::Thread(other), allowStart_(other.allowStart_) {}
    // Stops the thread while loops and the overrides still exist; by the time the base destructor
    // runs, the body would be using a destroyed object.
    ~CountingThread() override { StopThread(0xFFFFFFFF, 1); }
    std::atomic<int> loops{0};

protected:
    int OnPreThreadStart() override { return allowStart_; }
    unsigned int OnThreadEntry() override {
        while (!IsStopRequested()) {
            ++loops;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }

private:
    int allowStart_;
};

TEST(ThreadTest, StartStopAndCopy) {
    CountingThread t;
    EXPECT_FALSE(t.IsThreadRunning());
    ASSERT_EQ(t.StartThread(), 1);
    EXPECT_TRUE(t.IsThreadRunning());
    EXPECT_EQ(t.StartThread(), 0);  // already running
    CountingThread copy(t);
    EXPECT_FALSE(copy.IsThreadRunning());
    while (t.loops < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.StopThread(0xFFFFFFFF, 0);
    EXPECT_FALSE(t.IsThreadRunning());
    ASSERT_EQ(t.StartThread(), 1);  // may start again
    // With force set, the call returns only after the thread has ended, even if the 1000 ms run
    // out, so the next check does not race.
    t.StopThread(1000, 1);
    EXPECT_FALSE(t.IsThreadRunning());

    CountingThread refused(0);
    EXPECT_EQ(refused.StartThread(), 0);
    EXPECT_FALSE(refused.IsThreadRunning());
}

TEST(TextTest, NarrowToWideKeepsEveryByte) {
    EXPECT_EQ(Tarn::mbs_to_tcs("Codec 1"), L"Codec 1");
    const std::string raw = std::string("a\xff\x80z", 4);
    const std::wstring wide = Tarn::mbs_to_tcs(raw);  // the classic locale converts no high byte
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[0], L'a');
    // Guards against sign extension: a byte 0xFF widened through a signed char would become a far
    // larger value than 0xFF.
    EXPECT_EQ(static_cast<unsigned>(wide[1]), 0xFFu);
    EXPECT_EQ(static_cast<unsigned>(wide[2]), 0x80u);
    EXPECT_EQ(wide[3], L'z');
    EXPECT_EQ(Tarn::mbs_to_tcs(std::string("x\0y", 3)).size(), 3u);
    EXPECT_EQ(Tarn::tcs_to_wcs(L"same"), L"same");
}

TEST(TextTest, Utf8PathsRoundTrip) {
    const std::string texts[] = {"plain", "\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x8e\xa5 cam",
                                 std::string("bad\xff\xc3", 5), "\xed\xa0\x80", "\xc0\xaf"};
    for (const std::string& t : texts) EXPECT_EQ(Tarn::WideToUtf8(Tarn::Utf8ToWide(t)), t);
    // A round trip would also pass if both directions shared one mistake, so each direction is
    // compared with a fixed value too.
    EXPECT_EQ(Tarn::Utf8ToWide("\xc3\xa9"), L"\u00e9");
    EXPECT_EQ(Tarn::WideToUtf8(L"\u65e5"), "\xe6\x97\xa5");
}

class FileIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tarn-fileio-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left, since the tests rely on files being absent
        // at the start.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::wstring Path(const char* name) { return Tarn::Utf8ToWide((dir_ / name).string()); }
    fs::path dir_;
};

TEST_F(FileIoTest, DispositionsAndIo) {
    using F = Tarn::FileIo;
    const std::wstring p = Path("a.bin");
    F f;
    EXPECT_FALSE(f.Open(p, F::AccessRead, 3, F::OpenExisting));
    EXPECT_FALSE(f.Open(p, F::AccessWrite, 3, F::TruncateExisting));
    ASSERT_TRUE(f.Open(p, F::AccessRead | F::AccessWrite, 3, F::CreateNew));
    EXPECT_EQ(f.Write("0123456789", 10), 10u);
    EXPECT_EQ(f.GetFileSize(), 10u);
    // Moves to offset 10 - 3 = 7, so a read of up to 16 bytes yields the last 3. The zeroed buffer
    // supplies the terminator for the string comparison.
    ASSERT_TRUE(f.SeekFromEnd(3));
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 16), 3u);
    EXPECT_STREQ(buf, "789");
    EXPECT_EQ(f.Read(buf, 16), 0u);
    EXPECT_FALSE(f.SeekFromEnd(11));
    // The negation of LLONG_MIN does not fit in a long long, so this offset has to be refused
    // without negating it.
    EXPECT_FALSE(f.SeekFromEnd(LLONG_MIN));
    f.Close();
    EXPECT_TRUE(Tarn::FileSys::IsExistFile(p));
    EXPECT_FALSE(f.Open(p, F::AccessWrite, 3, F::CreateNew));  // exists
    ASSERT_TRUE(f.Open(p, F::AccessWrite, 3, F::OpenAlways));
    EXPECT_EQ(f.GetFileSize(), 10u);
    // Opened while f still holds the file from the line above; the size of 0 shows that the old
    // contents went.
    ASSERT_TRUE(f.Open(p, F::AccessWrite, 3, F::CreateAlways));
    EXPECT_EQ(f.GetFileSize(), 0u);
    f.Close();
    EXPECT_FALSE(f.Open(p, F::AccessRead, 3, F::CreateAlways));  // creating needs write access
    EXPECT_FALSE(f.Open(p, F::AccessRead, 3, 9));
}

TEST_F(FileIoTest, DirectoriesAreNotFiles) {
    Tarn::FileIo f;
    const std::wstring d = Tarn::Utf8ToWide(dir_.string());
    EXPECT_FALSE(f.Open(d, Tarn::FileIo::AccessRead, 3, Tarn::FileIo::OpenExisting));
    EXPECT_FALSE(Tarn::FileSys::IsExistFile(d));
    EXPECT_FALSE(Tarn::FileSys::IsExistFile(Path("missing")));
    EXPECT_EQ(f.GetFileSize(), 0u);
    EXPECT_EQ(f.Read(nullptr, 4), 0u);
}

TEST_F(FileIoTest, ReadOnlyFileOpensForReading) {
    const fs::path p = dir_ / "ro.bin";
    // The temporary stream closes at the end of this statement, so the data is written before the
    // permissions are narrowed.
    std::ofstream(p) << "data";
    fs::permissions(p, fs::perms::owner_read);
    Tarn::FileIo f;
    EXPECT_TRUE(f.Open(Tarn::Utf8ToWide(p.string()), Tarn::FileIo::AccessRead, 3, Tarn::FileIo::OpenExisting));
    EXPECT_EQ(f.GetFileSize(), 4u);
    f.Close();
    // Windows removes no read-only file.
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
