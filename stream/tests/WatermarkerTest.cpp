/*
 * Tests Watermarker, which computes a 32-byte SHA-256 code, reads a stored one and compares the
 * two, for buffers, files and stream frames. Most tests use the fixture's helpers: CodeOf and
 * VisibleOf call the watermarker through Take, which copies the returned array and frees it, and
 * WithCode appends a code to its data to make a sealed input. Expected digests come from fixed
 * vectors or from the sha256sum program. A damage result of 0 covers both matching data and data
 * that gives nothing to compare, so tests check the code calls separately where the difference
 * matters. The last tests cover copying, heap growth and use from several threads.
 */
#include <tarn/Watermarker.h>

#include "stream/tests/FrameBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator statistics (its allocator_interface.h, not shipped with every
// compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#elif defined(_WIN32)
#include <windows.h>
#endif
#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using TestFrames::CodeRecord;
using TestFrames::Frame;
using TestFrames::FrameFields;
using TestFrames::Record;
using TestFrames::Trailer;

// Writes two digits per byte, high half first, so 0x0A becomes "0a" and a 32-byte code becomes 64
// characters. This is the lowercase form sha256sum prints, which allows plain string comparison.
std::string Hex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

// The generator is seeded with a fixed number, so the same length and seed give the same bytes in
// every run and a failure can be repeated. Each byte is the low 8 bits of one generator output.
Bytes Pattern(size_t n, unsigned seed = 1) {
    Bytes b(n);
    std::mt19937 rng(seed);
    for (auto& c : b) c = static_cast<unsigned char>(rng());
    return b;
}

// Takes a code handed out through unsigned char*&: result, and the code's bytes (empty when null).
struct Got {
    int result;
    Bytes code;
};
// Calls f with a null pointer, so a code that was not set can be told from one that was. The
// watermarker hands over an array that the caller must release with delete[], and Take does so
// after copying size bytes. The array must hold at least that many; the default of 32 is the code
// size.
template <class F>
Got Take(F&& f, size_t size = 32) {
    unsigned char* code = nullptr;
    Got got{f(code), {}};
    if (code != nullptr) got.code.assign(code, code + size);
    delete[] code;
    return got;
}

// A temporary directory, removed afterwards.
class TempDir {
public:
    TempDir() {
        // Two random numbers in the name keep test processes that run at the same time from
        // sharing a directory.
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("tarn-stream-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // With the error_code form, a failed removal is ignored instead of throwing out of a
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Replaces the content of an existing file of that name, so loops can reuse one name. The
    // stream is closed when the function returns, so the bytes are in the file before the caller
    // hands the path on.
    fs::path Write(const std::string& name, const Bytes& content) const {
        const fs::path p = path_ / name;
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return p;
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The coreutils digest of a file, as lowercase hex.
std::string Sha256Sum(const fs::path& p) {
    const std::string command = "sha256sum '" + p.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return read ? std::string(line).substr(0, 64) : "no output";
}

class WatermarkerTest : public testing::Test {
protected:
    Watermarker wm;
    TempDir dir;

    // These overloads choose the buffer or the file form of GetCode by argument type. The file
    // forms take wide strings, hence wstring().
    Got CodeOf(const Bytes& b) { return Take([&](unsigned char*& c) { return wm.GetCode(b.data(), b.size(), c); }); }
    Got CodeOf(const fs::path& p) { return Take([&](unsigned char*& c) { return wm.GetCode(p.wstring(), c); }); }
    Got VisibleOf(const fs::path& p) {
        return Take([&](unsigned char*& c) { return wm.GetVisibleCode(p.wstring(), c); });
    }
    // Returns the data followed by its own code, the layout in which the buffer and file forms
    // look for a visible code. Data of 150 bytes becomes 182, with the code in the last 32. The
    // argument is taken by value, so the caller's data stays unsealed.
    Bytes WithCode(Bytes b) {
        const Got code = CodeOf(b);
        EXPECT_EQ(code.result, 1);
        b.insert(b.end(), code.code.begin(), code.code.end());
        return b;
    }
};

TEST_F(WatermarkerTest, Sha256Vectors) {
    struct Vector {
        std::string message;
        const char* digest;
    };
    // The lengths exercise the digest's padding. The 56-byte message fits in one 64-byte block,
    // but with the padding byte and the 8-byte length it needs 65 bytes and so a second block. The
    // empty message shows that a buffer of length 0 has a code.
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    EXPECT_EQ(wm.GetCodeSize(), 32u);
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.message.substr(0, 20));
        const Got got = CodeOf(Bytes(v.message.begin(), v.message.end()));
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(Hex(got.code), v.digest);
    }
}

TEST_F(WatermarkerTest, CalcCodeSizeAgreesWithGetCodeSize) {
    // Calls CalcCodeSize from a derived class and exposes the result, so the computed size can be
    // compared with the one GetCodeSize reports.
    struct Probe : Watermarker {
        size_t Calc() { return CalcCodeSize(); }
    } probe;
    EXPECT_EQ(probe.Calc(), probe.GetCodeSize());
    EXPECT_EQ(probe.GetCodeSize(), 32u);
}

// Buffers and files of lengths around the block and chunk boundaries against coreutils.
TEST_F(WatermarkerTest, FileAndBufferCodesMatchSha256sum) {
    // 55 is the longest message whose padding fits in its first 64-byte block: 55 + 1 + 8 = 64.
    // The values 63 to 65 straddle the block size, and 10239 to 10241 and 20480 straddle multiples
    // of 10240. Seeding with the length gives each size its own content.
    for (size_t n : {1, 31, 32, 55, 63, 64, 65, 1000, 10239, 10240, 10241, 20480, 20485, 3 * 1024 * 1024 + 5}) {
        SCOPED_TRACE(n);
        const Bytes data = Pattern(n, static_cast<unsigned>(n));
        const fs::path p = dir.Write("f" + std::to_string(n), data);
        const std::string expected = Sha256Sum(p);
        const Got file = CodeOf(p);
        const Got buffer = CodeOf(data);
        EXPECT_EQ(file.result, 1);
        EXPECT_EQ(Hex(file.code), expected);
        EXPECT_EQ(buffer.result, 1);
        EXPECT_EQ(Hex(buffer.code), expected);
    }
}

TEST_F(WatermarkerTest, FilesThatGiveNoCode) {
    const fs::path empty = dir.Write("empty", {});
    const fs::path missing = dir.Path() / "missing";
    fs::create_directory(dir.Path() / "sub");
    // An empty file, a missing one and a directory are treated alike: no code, no visible code and
    // no damage. An empty file thus differs from an empty buffer, for which GetCode returns 1.
    for (const fs::path& p : {empty, missing, dir.Path() / "sub"}) {
        SCOPED_TRACE(p.string());
        const Got code = CodeOf(p);
        EXPECT_EQ(code.result, 0);
        EXPECT_TRUE(code.code.empty());
        EXPECT_EQ(VisibleOf(p).result, 0);
        EXPECT_EQ(wm.IsDamaged(p.wstring()), 0);
    }
    // Shorter than a code: no visible code.
    const fs::path shortFile = dir.Write("short", Pattern(31));
    EXPECT_EQ(VisibleOf(shortFile).result, 0);
    EXPECT_TRUE(VisibleOf(shortFile).code.empty());
    EXPECT_EQ(wm.IsDamaged(shortFile.wstring()), 0);
    // Exactly a code: it is visible, but there is no data before it to digest.
    const fs::path codeOnly = dir.Write("code", CodeOf(Bytes{}).code);
    EXPECT_EQ(VisibleOf(codeOnly).result, 1);
    EXPECT_EQ(wm.IsDamaged(codeOnly.wstring()), 0);
}

TEST_F(WatermarkerTest, BufferDamage) {
    const Bytes data = Pattern(150);
    const Bytes sealed = WithCode(data);
    // A result of 0 means that the digest of the first 150 bytes equals the last 32.
    EXPECT_EQ(wm.IsDamaged(sealed.data(), sealed.size()), 0);
    const Got visible = Take([&](unsigned char*& c) { return wm.GetVisibleCode(sealed.data(), sealed.size(), c); });
    EXPECT_EQ(visible.result, 1);
    EXPECT_EQ(visible.code, Bytes(sealed.end() - 32, sealed.end()));
    // Flips one bit at each position in turn. Bytes 0 to 149 change the computed code and bytes
    // 150 to 181 change the stored one; either way the two no longer match.
    for (size_t i = 0; i < sealed.size(); ++i) {
        Bytes changed = sealed;
        changed[i] ^= 0x01;
        ASSERT_EQ(wm.IsDamaged(changed.data(), changed.size()), 1) << "byte " << i;
    }
    // Exactly a code: compared with the code of no data.
    const Bytes emptyCode = CodeOf(Bytes{}).code;
    EXPECT_EQ(wm.IsDamaged(emptyCode.data(), emptyCode.size()), 0);
    // All 32 bytes are taken as the stored code and compared with the digest of no data, which
    // they do not match. The file form reports 0 for a file of just a code.
    EXPECT_EQ(wm.IsDamaged(data.data(), 32), 1);
    // Shorter than a code, or no buffer at all.
    const Got none = Take([&](unsigned char*& c) { return wm.GetVisibleCode(data.data(), 31, c); });
    EXPECT_EQ(none.result, 0);
    EXPECT_TRUE(none.code.empty());
    EXPECT_EQ(wm.IsDamaged(data.data(), 31), 0);
    // Without a buffer there is nothing to compare, so the answer is 0. GetCode also refuses a
    // null pointer that comes with a length of 10.
    EXPECT_EQ(wm.IsDamaged(nullptr, 0), 0);
    EXPECT_EQ(Take([&](unsigned char*& c) { return wm.GetCode(nullptr, 10, c); }).result, 0);
}

TEST_F(WatermarkerTest, FileDamage) {
    // The lengths place the code differently in the file. With 10240 - 32 data bytes the sealed
    // file has exactly 10240 bytes, with 10240 the code begins at that offset, and with 1 to 31
    // the data is shorter than the code.
    for (size_t n : {1, 10, 31, 32, 100, 10240 - 32, 10240, 20485}) {
        SCOPED_TRACE(n);
        const Bytes sealed = WithCode(Pattern(n, 7));
        const fs::path p = dir.Write("sealed", sealed);
        EXPECT_EQ(wm.IsDamaged(p.wstring()), 0);
        EXPECT_EQ(Hex(VisibleOf(p).code), Hex(Bytes(sealed.end() - 32, sealed.end())));
        // The positions are the first, middle and last data bytes, then the first and last code
        // bytes. For n = 100 they are 0, 50, 99, 100 and 131.
        for (size_t i : {size_t(0), n / 2, n - 1, n, sealed.size() - 1}) {
            Bytes changed = sealed;
            changed[i] ^= 0x80;
            EXPECT_EQ(wm.IsDamaged(dir.Write("changed", changed).wstring()), 1) << "byte " << i;
        }
        // Appended bytes move the visible code.
        Bytes longer = sealed;
        longer.push_back(0);
        // For n = 100 the file grows from 132 to 133 bytes. The last 32 bytes are now 101 to 132
        // and the digest covers 0 to 100, so neither side keeps its old value.
        EXPECT_EQ(wm.IsDamaged(dir.Write("longer", longer).wstring()), 1);
    }
}

// A check needs no write access: read-only files are checked like others, and the files are never
// opened for writing.
TEST_F(WatermarkerTest, FilesAreOpenedForReadingOnly) {
    Bytes sealed = WithCode(Pattern(5000));
    // The damage makes IsDamaged return 1, the same value the two code calls return on success, so
    // one expectation serves the whole table below.
    sealed[10] ^= 1;
    const fs::path p = dir.Write("readonly", sealed);
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
#if defined(__linux__)
    // Permission bits do not stop the super-user; the kind of close tells the access mode.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The watch is added after Write has closed the file; otherwise that writing close would be
    // counted against the first call.
    ASSERT_GE(inotify_add_watch(fd, p.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
    // Closes since the last call, as (read-only, written); identical unread events are merged, so
    // the queue is drained after every call.
    auto closes = [fd] {
        std::pair<int, int> seen{0, 0};
        alignas(inotify_event) char buffer[4096];
        // The descriptor is non-blocking, so read returns -1 once the queue is empty and the loop
        // ends. A blocking one would wait here for an event that never comes.
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            for (char* e = buffer; e < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(e);
                seen.first += (event->mask & IN_CLOSE_NOWRITE) ? 1 : 0;
                seen.second += (event->mask & IN_CLOSE_WRITE) ? 1 : 0;
                // Events vary in size: a fixed part is followed by len bytes of name, so the step
                // has to add both.
                e += sizeof(inotify_event) + event->len;
            }
        return seen;
    };
#endif
    const std::function<int()> calls[] = {
        [&] { return wm.IsDamaged(p.wstring()); },
        [&] { return CodeOf(p).result; },
        [&] { return VisibleOf(p).result; },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i](), 1);
#if defined(__linux__)
        const auto [readOnly, written] = closes();
        // At least one read-only close proves that the call opened the file at all; without it, a
        // count of 0 written closes would say little.
        EXPECT_GE(readOnly, 1);
        EXPECT_EQ(written, 0);
#endif
    }
#if defined(__linux__)
    close(fd);
#endif
}

// The code for a frame is of its payload; the stored one is in the first kind-2 trailer record.
TEST_F(WatermarkerTest, StreamCodes) {
    const Bytes payload = Pattern(777);
    const Bytes code = CodeOf(payload).code;
    Bytes wrongLength = code;
    wrongLength.pop_back();
    Bytes other = code;
    other[0] ^= 1;
    // Differs from 0x6D, the tag that the case table treats as the condition for looking at the
    // trailer.
    FrameFields untagged;
    untagged.Tag = 0x6E;

    struct Case {
        const char* name;
        FrameFields fields;
        Bytes payload;
        Bytes trailer;
        long trailerSize;  // -1: the trailer's length
        // Points at code or other above, which outlive the table. It names the bytes
        // GetVisibleCode must return, whether or not they match the payload.
        const Bytes* visible;  // null: none
    };
    const Bytes pad(8, 0x33);
    // A code record has a 6-byte record header, a 2-byte code length and then the code. As the
    // first record it starts at offset 6, so its code occupies bytes 14 to 45 of the trailer. A
    // TrailerSize of 6 + 8 + 31 = 45 cuts off the last code byte, and 46 is just enough. When the
    // first kind-2 record has a code of the wrong length, the search does not go on to a later
    // one.
    const Case cases[] = {
        {"after the payload", {}, payload, Trailer(1, {CodeRecord(code)}), -1, &code},
        {"empty payload", {}, {}, Trailer(1, {CodeRecord(code)}), -1, &code},
        {"after records of other kinds", {}, payload,
         Trailer(3, {Record(7, 14, pad), Record(0, 6), CodeRecord(code)}), -1, &code},
        {"room to spare in the trailer", {}, payload, Trailer(1, {CodeRecord(code)}), 200, &code},
        {"record length not looked at for the code", {}, payload,
         Trailer(1, {Record(2, 0, TestFrames::ByteWriter().U16(32).Raw(code).Get())}), -1, &code},
        {"first code record wins", {}, payload, Trailer(2, {CodeRecord(other), CodeRecord(code)}), -1, &other},
        {"code length differs, later record matches", {}, payload,
         Trailer(2, {CodeRecord(wrongLength), CodeRecord(code)}), -1, nullptr},
        {"code length 0", {}, payload, Trailer(1, {CodeRecord({})}), -1, nullptr},
        {"tag other than 0x6D", untagged, payload, Trailer(1, {CodeRecord(code)}), -1, nullptr},
        {"TrailerSize 5", {}, payload, Trailer(1, {CodeRecord(code)}), 5, nullptr},
        {"TrailerSize 0", {}, payload, {}, 0, nullptr},
        {"count 0", {}, payload, Trailer(0, {CodeRecord(code)}, 0xFF), -1, nullptr},
        {"count beyond the records", {}, payload, Trailer(0xFFFF, {Record(1, 6), Record(1, 6)}), -1, nullptr},
        {"record length 0", {}, payload, Trailer(0xFFFF, {Record(1, 0), CodeRecord(code)}), -1, nullptr},
        {"record length 3", {}, payload, Trailer(9, {Record(1, 3), CodeRecord(code)}), -1, nullptr},
        {"record length past the trailer", {}, payload, Trailer(2, {Record(1, 0x7FFFFFFF), CodeRecord(code)}), -1,
         nullptr},
        {"code record header cut", {}, payload, Trailer(1, {CodeRecord(code)}), 6 + 5, nullptr},
        {"code length cut", {}, payload, Trailer(1, {CodeRecord(code)}), 6 + 7, nullptr},
        {"code bytes cut", {}, payload, Trailer(1, {CodeRecord(code)}), 6 + 8 + 31, nullptr},
        {"code bytes end at the trailer's end", {}, payload, Trailer(1, {CodeRecord(code)}), 6 + 8 + 32, &code},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame(c.fields, c.payload, c.trailer, c.trailerSize);
        const Got visible = Take([&](unsigned char*& out) { return wm.GetVisibleCode(frame.Get(), out); });
        EXPECT_EQ(visible.result, c.visible ? 1 : 0);
        EXPECT_EQ(visible.code, c.visible ? *c.visible : Bytes{});
        // The payload's code, whatever the tag and the trailer.
        const Got computed = Take([&](unsigned char*& out) { return wm.GetCode(frame.Get(), out); });
        EXPECT_EQ(computed.result, 1);
        EXPECT_EQ(computed.code, CodeOf(c.payload).code);
        const bool holdsPayloadCode = c.visible && *c.visible == computed.code;
        // Damage needs a stored code that differs from the computed one; a frame without a stored
        // code gives 0. The "empty payload" case expects 1, because its trailer holds the code of
        // the 777-byte payload.
        EXPECT_EQ(wm.IsDamaged(frame.Get()), c.visible && !holdsPayloadCode ? 1 : 0);
        if (holdsPayloadCode && !c.payload.empty()) {
            // Changes one bit in the middle of the payload, at payload byte 388 for 777 bytes.
            // This comes last because it alters the frame that the checks above rely on. An empty
            // payload has no byte to change.
            frame.Data()[Stream::HeaderSize + c.payload.size() / 2] ^= 4;
            EXPECT_EQ(wm.IsDamaged(frame.Get()), 1);
        }
    }
    // The casts select the frame overloads, which answer 0 for a null frame.
    EXPECT_EQ(Take([&](unsigned char*& out) { return wm.GetCode(static_cast<const Stream*>(nullptr), out); }).result, 0);
    EXPECT_EQ(Take([&](unsigned char*& out) { return wm.GetVisibleCode(static_cast<const Stream*>(nullptr), out); })
                  .result,
              0);
    EXPECT_EQ(wm.IsDamaged(static_cast<const Stream*>(nullptr)), 0);
}

TEST_F(WatermarkerTest, CopiesHaveTheirOwnDigest) {
    const Bytes data = Pattern(3000);
    const std::string expected = Hex(CodeOf(data).code);
    auto original = std::make_unique<Watermarker>();
    Watermarker copy(*original);
    Watermarker assigned;
    assigned = *original;
    // Self-assignment must leave the object usable, which the loop below checks.
    assigned = assigned;
    // The original is destroyed before its copies are used, so a copy that still depended on the
    // original's state would not work correctly here.
    original.reset();
    for (Watermarker* w : {&copy, &assigned}) {
        EXPECT_EQ(w->GetCodeSize(), 32u);
        EXPECT_EQ(Hex(Take([&](unsigned char*& c) { return w->GetCode(data.data(), data.size(), c); }).code), expected);
    }
}

// Bytes the heap holds for the program, or -1 where that cannot be asked.
long long HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    // glibc counts blocks that it maps separately in hblkhd and the other blocks in use in
    // uordblks, so both are needed for the total.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#elif defined(_WIN32)
    // The blocks in use in every heap of the process (the C runtime's and the system's).
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    // GetProcessHeaps returns the number of heaps even when the array is too small. More than 256
    // would leave some out of the sum, so the figure counts as unavailable.
    if (count == 0 || count > 256) return -1;
    long long total = 0;
    for (DWORD i = 0; i < count; ++i) {
        // The lock keeps other threads from changing the heap during the walk. It is released
        // after each heap, before the next is locked.
        if (!HeapLock(heaps[i])) return -1;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += static_cast<long long>(entry.cbData);
        HeapUnlock(heaps[i]);
    }
    return total;
#else
    return -1;
#endif
}

// Every computation releases its running state: a long-running recorder's watermarker does not
// grow, whichever form it is asked through and whether or not the call succeeds.
TEST_F(WatermarkerTest, ComputationsReleaseTheirState) {
    if (HeapInUse() < 0) GTEST_SKIP() << "no heap statistics on this platform";
    const Bytes sealed = WithCode(Pattern(300));
    const fs::path file = dir.Write("sealed", sealed);
    const fs::path missing = dir.Path() / "missing";
    const Bytes code(sealed.end() - 32, sealed.end());
    Frame frame(FrameFields{}, Bytes(sealed.begin(), sealed.end() - 32), Trailer(1, {CodeRecord(code)}));
    // One round goes through the buffer, file and frame forms, a missing file as the failing call,
    // and a copied watermarker. The returned arrays are freed in Take, so they do not add to the
    // heap figure.
    auto round = [&] {
        CodeOf(sealed);
        CodeOf(file);
        CodeOf(missing);
        Take([&](unsigned char*& c) { return wm.GetCode(frame.Get(), c); });
        EXPECT_EQ(wm.IsDamaged(sealed.data(), sealed.size()), 0);
        EXPECT_EQ(wm.IsDamaged(file.wstring()), 0);
        EXPECT_EQ(wm.IsDamaged(frame.Get()), 0);
        Watermarker copy(wm);
        CodeOf(sealed);
    };
    // The first rounds let allocations that happen once and then stay be made before the starting
    // figure is taken.
    for (int i = 0; i < 50; ++i) round();
    const long long before = HeapInUse();
    for (int i = 0; i < 3000; ++i) round();
    // A state held back per computation would be several MiB by now.
    EXPECT_LT(HeapInUse() - before, 256 * 1024);
}

// One watermarker, many threads, buffers and files at once.
TEST_F(WatermarkerTest, ConcurrentUse) {
    std::vector<Bytes> data;
    std::vector<fs::path> files;
    std::vector<std::string> expected;
    // All inputs and expected codes are ready before the first thread starts. The threads only
    // read these vectors, so they need no lock; the shared watermarker is what is under test.
    for (int i = 0; i < 8; ++i) {
        data.push_back(Pattern(5000 + 4099 * i, i));
        files.push_back(dir.Write("c" + std::to_string(i), WithCode(data.back())));
        expected.push_back(Hex(CodeOf(data.back()).code));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                // Threads in the same round work on different entries, and over 40 rounds each
                // thread takes every entry five times. Thread 3 starts at entry 3 and returns to
                // entry 0 in round 5.
                const int i = (t + round) % 8;
                if (Hex(CodeOf(data[i]).code) != expected[i]) ++failures;
                if (wm.IsDamaged(files[i].wstring()) != 0) ++failures;
            }
        });
    // The threads use locals of this test by reference, so they must end before it returns, and
    // the failure count is final only after the last join.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace Tarn
