// POSIX file access of the base library.
#include <tarn/File.h>

#include <climits>

#include <tarn/Text.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarn {

namespace {

FileError FromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return FileError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS: return FileError::AccessDenied;
        case EISDIR: return FileError::IsDirectory;
        case EEXIST: return FileError::Exists;
        // Opening a socket's path gives ENXIO, so such a file is refused here before its type can
        // be looked at.
        case ENXIO:
        case ENODEV: return FileError::NotRegular;
        case EFBIG: return FileError::TooLarge;
        default: return FileError::Failed;
    }
}

// A signal handler that interrupts a slow open makes it fail with EINTR, which is no answer about
// the file, so the call is repeated. The mode counts only when the flags create a file.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Named temporary files not yet committed or removed, for the signal handlers. Fixed storage, so
// that the handlers read it without allocating; a temporary that finds no free entry is still
// removed on every ordinary path.
struct TemporaryEntry {
    std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 holds a path
    char path[PATH_MAX];
};
constexpr int kTemporaryEntries = 32;
TemporaryEntry g_temporaries[kTemporaryEntries];

// Returns the entry's index, or -1 when the path does not fit or the table is full; the caller
// goes on either way.
int RememberTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kTemporaryEntries; ++i) {
        int expected = 0;
        // The exchange from 0 to 1 claims the entry for one thread. State 2 is stored only after
        // the copy, so a handler never unlinks a half-written path.
        if (g_temporaries[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_temporaries[i].path, path.c_str(), path.size() + 1);
            g_temporaries[i].state.store(2);
            return i;
        }
    }
    return -1;
}

// Resets the caller's index to -1, so that a second call cannot free an entry someone else has
// claimed since.
void ForgetTemporary(int& entry) {
    if (entry >= 0) g_temporaries[entry].state.store(0);
    entry = -1;
}

// Keeps to atomic loads, unlink and raise, which may be used inside a signal handler.
extern "C" void RemoveTemporariesAndExit(int signal) {
    const int saved = errno;
    for (TemporaryEntry& e : g_temporaries)
        if (e.state.load() == 2) ::unlink(e.path);
    errno = saved;
    // The handler was installed with SA_RESETHAND: the signal, raised again, now takes its default
    // course once this handler returns.
    ::raise(signal);
}

// The directory to open for the path: "a/b.txt" gives "a", "/b.txt" gives "/", and a bare "b.txt"
// gives ".".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name for a temporary file beside target: hidden, unlikely to be in use.
std::string TemporaryNameBeside(const std::string& target) {
    // One generator per thread, so no lock is needed and each thread draws from its own seed.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    const std::string dir = DirectoryOf(target);
    // "out/a.xml" gives "out/.a.xml." followed by 16 hex digits and ".tmp"; a bare "a.xml" stays
    // without a directory. Being in the target's directory keeps the later rename within one file
    // system.
    return (target.find('/') == std::string::npos ? std::string() : dir + "/") + "." + NameOf(target) + suffix;
}

}  // namespace

// Follows symbolic links: a link to a regular file counts, while a dangling link, a directory or a
// device gives 0.
int FileSys::IsExistFile(const std::wstring& path) {
    struct stat st {};
    return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

FileIo::FileIo() = default;
FileIo::~FileIo() { Close(); }

// Closes the current file first, so a failed call leaves the object closed, not on its old file.
// The sharing mode is not used here.
int FileIo::Open(const std::wstring& path, unsigned int access, unsigned int /*share*/,
                 unsigned int disposition) {
    Close();
    const bool read = (access & AccessRead) != 0;
    const bool write = (access & AccessWrite) != 0;
    int flags = O_CLOEXEC;
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
        // With O_EXCL a symbolic link counts as existing, even one that points nowhere.
        case CreateNew: flags |= O_CREAT | O_EXCL; break;
        case CreateAlways: flags |= O_CREAT | O_TRUNC; break;
        case OpenExisting: break;
        case OpenAlways: flags |= O_CREAT; break;
        case TruncateExisting: flags |= O_TRUNC; break;
        default: return 0;
    }
    // Creating or truncating needs write access, as on Windows.
    if ((flags & (O_CREAT | O_TRUNC)) && !write) return 0;
    const std::string native = WideToUtf8(path);
    int fd;
    do {
        // The process's umask takes its bits away from 0666: with umask 022 a new file gets 0644.
        fd = ::open(native.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return 0;
    struct stat st {};
    // The system lets a directory be opened for reading, so it has to be refused here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    fd_ = fd;
    return 1;
}

int FileIo::IsOpen() const { return fd_ >= 0 ? 1 : 0; }

// Gives 0 for an empty file and for a failure alike; GetStamp tells the two apart.
unsigned long long FileIo::GetFileSize() {
    if (fd_ < 0) return 0;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<unsigned long long>(st.st_size);
}

// Repeats until the buffer is full, so a count below size means the end of the file or an error.
// The count does not say which.
unsigned int FileIo::Read(void* buffer, unsigned int size) {
    if (fd_ < 0 || buffer == nullptr) return 0;
    auto* p = static_cast<unsigned char*>(buffer);
    unsigned int total = 0;
    while (total < size) {
        const ssize_t n = ::read(fd_, p + total, size - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<unsigned int>(n);
    }
    return total;
}

// Continues after partial writes; a count below size means that the rest could not be written.
unsigned int FileIo::Write(const void* buffer, unsigned int size) {
    if (fd_ < 0 || (buffer == nullptr && size != 0)) return 0;
    const auto* p = static_cast<const unsigned char*>(buffer);
    unsigned int total = 0;
    while (total < size) {
        const ssize_t n = ::write(fd_, p + total, size - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<unsigned int>(n);
    }
    return total;
}

// The distance counts backwards: 10 in a file of 100 bytes moves to offset 90. A distance of 200
// would lie before the start, so the seek fails and the position stays.
int FileIo::SeekFromEnd(long long distance) {
    if (fd_ < 0 || distance == LLONG_MIN) return 0;  // -LLONG_MIN does not exist
    return ::lseek(fd_, static_cast<off_t>(-distance), SEEK_END) >= 0 ? 1 : 0;
}

int FileIo::SeekFromStart(unsigned long long offset) {
    // A larger offset would turn negative in the signed off_t.
    if (fd_ < 0 || offset > static_cast<unsigned long long>(INT64_MAX)) return 0;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0 ? 1 : 0;
}

void FileIo::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Checks the type on the open descriptor, not on the path, so the file checked is the one that
// gets used even if the name is given to another file meanwhile.
int FileIo::OpenRegular(const std::wstring& path, unsigned int access, FileError* why) {
    Close();
    const auto fail = [why](FileError error) {
        if (why != nullptr) *why = error;
        return 0;
    };
    // Write access always brings read access with it. The value is used again for F_SETFL, where
    // leaving out O_NONBLOCK returns the descriptor to blocking mode.
    const int mode = (access & AccessWrite) != 0 ? O_RDWR : O_RDONLY;
    // Non-blocking, so that a FIFO or a device cannot hold the open up; refused below.
    const int fd = OpenRetrying(WideToUtf8(path).c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(FromErrno(errno));
    struct stat st {};
    FileError error = FileError::None;
    // NOLINTBEGIN(bugprone-branch-clone): two different failures give the same error.
    if (::fstat(fd, &st) != 0)
        error = FileError::Failed;
    else if (S_ISDIR(st.st_mode))
        error = FileError::IsDirectory;
    else if (!S_ISREG(st.st_mode))
        error = FileError::NotRegular;
    else if (::fcntl(fd, F_SETFL, mode) != 0)
        error = FileError::Failed;
    // NOLINTEND(bugprone-branch-clone)
    if (error != FileError::None) {
        ::close(fd);
        return fail(error);
    }
    fd_ = fd;
    if (why != nullptr) *why = FileError::None;
    return 1;
}

int FileIo::GetStamp(FileStamp& stamp) {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    stamp.Size = static_cast<unsigned long long>(st.st_size);
    // Nanoseconds since the epoch in one number: 2 s and 5 ns become 2000000005.
    stamp.Modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return 1;
}

// Growing the file fills the new part with zero bytes. The read and write position does not move.
int FileIo::Truncate(unsigned long long size) {
    if (fd_ < 0 || size > static_cast<unsigned long long>(INT64_MAX)) return 0;
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() { Discard(); }

// Callers pass FromErrno(errno) as an argument, so the error is taken before Discard closes and
// unlinks, which could change errno.
int OutputFile::Fail(FileError error, FileError* why) {
    Discard();
    if (why != nullptr) *why = error;
    return 0;
}

// Resolves the path to its final target, then opens a new file in the same directory; the target
// itself stays untouched until Commit. Devices and FIFOs are the exception and are opened
// directly. Any earlier uncommitted output is discarded first.
int OutputFile::Create(const std::wstring& path, int mode, FileError* why) {
    Discard();
    if (path.empty() || (mode != CreateNew && mode != Replace)) return Fail(FileError::Failed, why);
    std::string target = WideToUtf8(path);
    // The system calls stop at a NUL, so the rest of the name would be dropped and another file
    // meant.
    if (target.find('\0') != std::string::npos) return Fail(FileError::Failed, why);
    mode_ = mode;
    failed_ = false;
    // Follows symbolic links to the file they finally name (which need not exist yet).
    struct stat st {};
    bool exists = false;
    for (int links = 0;; ++links) {
        if (::lstat(target.c_str(), &st) != 0) {
            // A missing name ends the search and is a valid target. A missing directory also gives
            // ENOENT here and shows up when the file is opened in it.
            if (errno != ENOENT) return Fail(FromErrno(errno), why);
            break;
        }
        exists = true;
        if (!S_ISLNK(st.st_mode)) break;
        if (mode != Replace) return Fail(FileError::Exists, why);
        if (links == 40) return Fail(FileError::Failed, why);  // a loop
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        // readlink cuts a long result without an error, so a completely filled buffer may hold
        // only part of it and is refused.
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return Fail(FileError::Failed, why);
        // A relative link counts from the directory that holds it: "../c" read from "a/b" becomes
        // "a/../c".
        link.resize(static_cast<size_t>(n));
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once per link, at most 40 times.
        target = link[0] == '/' || target.find('/') == std::string::npos ? link : DirectoryOf(target) + "/" + link;
        // The new target has not been looked at yet; the next lstat decides.
        exists = false;
    }
    target_ = target;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return Fail(FileError::IsDirectory, why);
        if (mode != Replace) return Fail(FileError::Exists, why);
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) {
            // Written into, never replaced; a FIFO waits for its reader, as a shell redirection does.
            const int fd = OpenRetrying(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) return Fail(FromErrno(errno), why);
            fd_ = fd;
            direct_ = true;
            return 1;
        }
        if (!S_ISREG(st.st_mode)) return Fail(FileError::NotRegular, why);
    }
    const std::string dir = DirectoryOf(target);
    int fd = -1;
#if defined(O_TMPFILE)
    // O_TMPFILE makes a file with no name, which the system frees by itself if it is closed or the
    // process dies before it is linked. Where this is not supported, the named temporary below
    // takes over; other errors, such as a missing directory, are final.
    fd = OpenRetrying(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        unnamed_ = true;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return Fail(FromErrno(errno), why);
    }
#endif
    // Skipped when the unnamed file was opened. O_EXCL makes sure that the file is new, and a name
    // already in use leads to another try.
    for (int attempt = 0; fd < 0 && attempt < 64; ++attempt) {
        std::string name = TemporaryNameBeside(target);
        fd = OpenRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary_ = std::move(name);
            slot_ = RememberTemporary(temporary_);
        } else if (errno != EEXIST) {
            return Fail(FromErrno(errno), why);
        }
    }
    if (fd < 0) return Fail(FileError::Failed, why);
    fd_ = fd;
    if (exists) {
        // The replacement keeps the permissions, and the owner and group where the process may.
        if (::fchmod(fd, st.st_mode & 07777) != 0) return Fail(FromErrno(errno), why);
        // Tries owner and group together, then the group alone; -1 leaves the owner as it is.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Left to the process's own; nothing more can be done without privilege.
        }
    }
    if (why != nullptr) *why = FileError::None;
    return 1;
}

namespace {

// While it lives, a write to a FIFO whose reader has gone fails with EPIPE instead of raising SIGPIPE
// (which would end the program): the signal is blocked for the thread, and one it caused is taken.
class NoBrokenPipeSignal {
public:
    NoBrokenPipeSignal() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already pending belongs to someone else, so the destructor must not
        // take it.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~NoBrokenPipeSignal() {
        if (!wasPending_) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            // The zero timeout makes this a poll: it takes a pending SIGPIPE or returns at once.
            // It has to come before the mask is restored, which would deliver the signal.
            while (sigtimedwait(&pipe, nullptr, &none) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
    NoBrokenPipeSignal& operator=(const NoBrokenPipeSignal&) = delete;

private:
    // The thread's earlier mask; if SIGPIPE was blocked before, it stays blocked afterwards.
    sigset_t old_;
    bool wasPending_ = false;
};

}  // namespace

// Writes everything or fails. A failure is remembered, so later writes and Commit are refused and
// an output with a gap never reaches the target.
int OutputFile::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_ || (data == nullptr && size != 0)) {
        failed_ = true;
        return 0;
    }
    std::optional<NoBrokenPipeSignal> noSignal;
    if (direct_) noSignal.emplace();
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            return 0;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 1;
}

int OutputFile::Commit(FileError* why) {
    if (fd_ < 0 || failed_) return Fail(FileError::Failed, why);
    if (direct_) {
        const int closed = ::close(fd_);
        // Cleared whatever close returned, so that Discard does not close the same number again,
        // which may by then belong to another file.
        fd_ = -1;
        direct_ = false;
        return closed == 0 ? 1 : Fail(FromErrno(errno), why);
    }
    // On disk before it is given the target's name, so that a crash leaves the old file or the new.
    if (::fsync(fd_) != 0 && errno != EINVAL) return Fail(FromErrno(errno), why);
    if (unnamed_) {
        // The entry under /proc is a symbolic link to the open file; AT_SYMLINK_FOLLOW makes
        // linkat name the file behind it, not the entry.
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
        const auto link = [&](const std::string& name) {
            return ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                   ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
        };
        // A new file is linked in place, which fails when something appeared there meanwhile.
        if (link(target_)) {
            Discard();
            return 1;
        }
        if (errno != EEXIST || mode_ != Replace) return Fail(FromErrno(errno), why);
        // Replacing: linked under a temporary name, then renamed over the target in one step.
        for (int attempt = 0; temporary_.empty() && attempt < 64; ++attempt) {
            std::string name = TemporaryNameBeside(target_);
            // Registered before the link exists, so a signal arriving just after linking still
            // finds the name.
            const int entry = RememberTemporary(name);
            if (link(name)) {
                temporary_ = std::move(name);
                slot_ = entry;
            } else {
                // ForgetTemporary writes to its argument, so it gets a copy of the constant.
                int unused = entry;
                ForgetTemporary(unused);
                if (errno != EEXIST) return Fail(FromErrno(errno), why);
            }
        }
        if (temporary_.empty()) return Fail(FileError::Failed, why);
    }
    // Closed before the rename, so that a write error reported only by close still leaves the old
    // target in place.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return Fail(FromErrno(errno), why);
    int renamed;
    if (mode_ == Replace) {
        renamed = ::rename(temporary_.c_str(), target_.c_str());
    } else {
        // Never replaces what appeared meanwhile.
        renamed = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        // The file system or the kernel lacks RENAME_NOREPLACE. A hard link also fails when the
        // target exists, so nothing is overwritten; the temporary name is then removed.
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            renamed = ::link(temporary_.c_str(), target_.c_str());
            if (renamed == 0) ::unlink(temporary_.c_str());
        }
    }
    if (renamed != 0) return Fail(FromErrno(errno), why);
    // The name is gone after the rename, so it is cleared before Discard, which would otherwise
    // unlink it.
    temporary_.clear();
    ForgetTemporary(slot_);
    Discard();
    return 1;
}

// Returns the object to its empty state and may be called repeatedly. The temporary file is
// unlinked before its table entry is freed, so a signal in between still finds it.
void OutputFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    ForgetTemporary(slot_);
    direct_ = false;
    unnamed_ = false;
    failed_ = false;
    target_.clear();
}

// Chooses and registers a name but creates no file; that is left to the user of the name.
TemporaryName::TemporaryName(const std::wstring& beside) {
    std::string name = TemporaryNameBeside(WideToUtf8(beside));
    slot_ = RememberTemporary(name);
    path_ = Utf8ToWide(name);
}

// Removes whatever file has the name by now; if none was made, unlink fails and the result is
// ignored. Converting the path back yields the same bytes, since Utf8ToWide keeps invalid ones as
// escapes.
TemporaryName::~TemporaryName() {
    ::unlink(WideToUtf8(path_).c_str());
    ForgetTemporary(slot_);
}

void OutputFile::RemoveTemporariesOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        // Only reads the current setting, so that it can be checked before anything is changed.
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        // A signal the program ignores (nohup) or handles itself is left alone.
        if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndExit;
        sigemptyset(&action.sa_mask);
        // The reset to the default action is what lets the handler's raise end the process instead
        // of entering the handler again.
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace Tarn
