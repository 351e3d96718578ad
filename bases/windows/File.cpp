// Windows file access of the base library.
#include <tarn/File.h>

#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <climits>
#include <cwchar>
#include <random>

namespace Tarn {

namespace {

// Gives the base library its Windows files: FileIo reads and writes through one handle, while
// OutputFile builds new content in a temporary file beside the target and puts it in place only on
// Commit. OutputFile runs from Create through Write to Commit; a failure in Create or Commit, or
// destruction before Commit, goes through Discard, which removes the temporary file. Temporary
// names are also recorded in a fixed global table, which the console control handler walks when
// the process is being ended. Errors of the system are reduced to FileError here, with Failed for
// codes that have no case of their own.
FileError FromLastError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: return FileError::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return FileError::AccessDenied;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return FileError::Exists;
        case ERROR_DIRECTORY: return FileError::IsDirectory;
        default: return FileError::Failed;
    }
}

// ERROR_ACCESS_DENIED is also what opening a directory as a file gives.
FileError OpenError(const std::wstring& path) {
    // Taken before GetFileAttributesW, which can overwrite the thread's last error.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileError::IsDirectory;
    return FromLastError(error);
}

// Temporary files not yet committed or removed, for the console control handler; fixed storage,
// as on POSIX.
struct TemporaryEntry {
    std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 holds a path
    wchar_t path[1024];
};
constexpr int kTemporaryEntries = 32;
TemporaryEntry g_temporaries[kTemporaryEntries];

// Claims a free slot and returns its index, or -1 when the path is too long or the table is full.
// Callers carry on with -1: the file is then merely unknown to the control handler.
int RememberTemporary(const std::wstring& path) {
    // At most 1023 characters fit, since the terminator needs the last place.
    if (path.size() >= 1024) return -1;
    for (int i = 0; i < kTemporaryEntries; ++i) {
        int expected = 0;
        // The exchange from 0 to 1 lets just one thread win a slot. State 2 is stored only after
        // the copy, so the handler, which runs on another thread, does not read a half-written
        // path.
        if (g_temporaries[i].state.compare_exchange_strong(expected, 1)) {
            std::wmemcpy(g_temporaries[i].path, path.c_str(), path.size() + 1);
            g_temporaries[i].state.store(2);
            return i;
        }
    }
    return -1;
}

// Resets the caller's index as well, so a second call does nothing and cannot free a slot that
// someone else has claimed since.
void ForgetTemporary(int& entry) {
    if (entry >= 0) g_temporaries[entry].state.store(0);
    entry = -1;
}

BOOL WINAPI RemoveTemporaries(DWORD) {
    for (TemporaryEntry& e : g_temporaries)
        if (e.state.load() == 2) DeleteFileW(e.path);
    return FALSE;  // the next handler, finally the default one, ends the process
}

// Builds a name in the target's own directory, so that the later move stays on one volume. For
// C:\out\a.txt the result is C:\out\.a.txt. followed by 16 hex digits and .tmp. It creates nothing
// and does not check whether the name is taken.
std::wstring TemporaryNameBeside(const std::wstring& target) {
    // One generator per thread, so callers need no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    wchar_t suffix[40];
    std::swprintf(suffix, 40, L".%016llx.tmp", static_cast<unsigned long long>(random()));
    const size_t slash = target.find_last_of(L"\\/");
    // Without a slash, a drive prefix must stay in front: C:a.txt has start 2 and becomes C:.a.txt
    // with the suffix, still relative to that drive's current directory.
    const size_t start = slash == std::wstring::npos ? (target.size() > 1 && target[1] == L':' ? 2 : 0) : slash + 1;
    return target.substr(0, start) + L"." + target.substr(start) + suffix;
}

}  // namespace

int FileSys::IsExistFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
}

FileIo::FileIo() = default;
FileIo::~FileIo() { Close(); }

// The old handle is closed before the arguments are checked, so a refused call also leaves the
// object closed. The disposition goes to CreateFileW unchanged.
int FileIo::Open(const std::wstring& path, unsigned int access, unsigned int share, unsigned int disposition) {
    Close();
    if (disposition < CreateNew || disposition > TruncateExisting) return 0;
    const DWORD desired = access & (AccessRead | AccessWrite);
    // Creating or truncating needs write access (as the POSIX build requires too).
    if (disposition != OpenExisting && (desired & AccessWrite) == 0) return 0;
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened.
    HANDLE h = CreateFileW(path.c_str(), desired, share & (FILE_SHARE_READ | FILE_SHARE_WRITE), nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    // A failed open returns before this, so handle_ holds either null or a valid handle, and the
    // null tests elsewhere suffice.
    handle_ = h;
    return 1;
}

int FileIo::IsOpen() const { return handle_ != nullptr ? 1 : 0; }

// Zero means an empty file as well as a closed handle or a failed query; callers cannot tell them
// apart by this value.
unsigned long long FileIo::GetFileSize() {
    LARGE_INTEGER size{};
    if (handle_ == nullptr || !GetFileSizeEx(handle_, &size) || size.QuadPart < 0) return 0;
    return static_cast<unsigned long long>(size.QuadPart);
}

// Loops because one ReadFile may deliver less than asked for. A count below size means the end of
// the data or an error, without saying which.
unsigned int FileIo::Read(void* buffer, unsigned int size) {
    if (handle_ == nullptr || buffer == nullptr) return 0;
    auto* p = static_cast<unsigned char*>(buffer);
    unsigned int total = 0;
    while (total < size) {
        DWORD n = 0;
        if (!ReadFile(handle_, p + total, size - total, &n, nullptr) || n == 0) break;
        total += n;
    }
    return total;
}

unsigned int FileIo::Write(const void* buffer, unsigned int size) {
    if (handle_ == nullptr || (buffer == nullptr && size != 0)) return 0;
    const auto* p = static_cast<const unsigned char*>(buffer);
    unsigned int total = 0;
    while (total < size) {
        DWORD n = 0;
        if (!WriteFile(handle_, p + total, size - total, &n, nullptr) || n == 0) break;
        total += n;
    }
    return total;
}

int FileIo::SeekFromEnd(long long distance) {
    // LLONG_MIN has no positive counterpart, so negating it would overflow.
    if (handle_ == nullptr || distance == LLONG_MIN) return 0;
    LARGE_INTEGER move{};
    // The distance counts backwards: 10 in a file of 100 bytes gives position 90, and a negative
    // distance lands beyond the end.
    move.QuadPart = -distance;
    return SetFilePointerEx(handle_, move, nullptr, FILE_END) ? 1 : 0;
}

int FileIo::SeekFromStart(unsigned long long offset) {
    if (handle_ == nullptr || offset > static_cast<unsigned long long>(LLONG_MAX)) return 0;
    LARGE_INTEGER move{};
    move.QuadPart = static_cast<long long>(offset);
    return SetFilePointerEx(handle_, move, nullptr, FILE_BEGIN) ? 1 : 0;
}

void FileIo::Close() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
}

// Stricter than Open: the file must exist and lie on a disk, and reading is requested whatever
// access says. When why is given, it is set on success too.
int FileIo::OpenRegular(const std::wstring& path, unsigned int access, FileError* why) {
    Close();
    const auto fail = [why](FileError error) {
        if (why != nullptr) *why = error;
        return 0;
    };
    // A NUL inside the path would end the string handed to Windows early and open a different,
    // shorter name.
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return fail(FileError::NotFound);
    const DWORD desired = GENERIC_READ | ((access & AccessWrite) != 0 ? GENERIC_WRITE : 0);
    HANDLE h = CreateFileW(path.c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(OpenError(path));
    // A console, the NUL device, a pipe or a serial port is not a file on a disk.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return fail(FileError::NotRegular);
    }
    handle_ = h;
    if (why != nullptr) *why = FileError::None;
    return 1;
}

// The size is joined from two 32-bit halves: high 1 and low 5 give 4294967301. Modified is the raw
// FILETIME count of 100-nanosecond steps, and stamp is untouched on failure.
int FileIo::GetStamp(FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle_ == nullptr || !GetFileInformationByHandle(handle_, &info)) return 0;
    stamp.Size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.Modified = static_cast<long long>((static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                            info.ftLastWriteTime.dwLowDateTime);
    return 1;
}

// The file is cut or extended at the file pointer, so the pointer has to move first. It stays at
// size afterwards, and the next Read or Write starts there.
int FileIo::Truncate(unsigned long long size) {
    if (handle_ == nullptr || size > static_cast<unsigned long long>(LLONG_MAX)) return 0;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<long long>(size);
    return SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle_) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() { Discard(); }

// Callers compute the error argument before this body runs, so the system calls in Discard cannot
// disturb the GetLastError value they pass. The zero result lets them return the call directly.
int OutputFile::Fail(FileError error, FileError* why) {
    Discard();
    if (why != nullptr) *why = error;
    return 0;
}

// Looks at what the path names now, decides whether to refuse, write directly or replace, and then
// opens a temporary file. The target itself is not changed here, except that a device or pipe is
// opened for direct writing.
int OutputFile::Create(const std::wstring& path, int mode, FileError* why) {
    Discard();
    if (path.empty() || path.find(L'\0') != std::wstring::npos || (mode != CreateNew && mode != Replace))
        return Fail(FileError::Failed, why);
    mode_ = mode;
    failed_ = false;
    target_ = path;
    // What is there: opened without access rights, links followed, directories allowed.
    HANDLE existing = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(existing);
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = GetFileInformationByHandle(existing, &info) != 0;
        std::wstring final;
        if (type == FILE_TYPE_DISK) {
            final.resize(32768);
            const DWORD n = GetFinalPathNameByHandleW(existing, final.data(), static_cast<DWORD>(final.size()),
                                                      FILE_NAME_NORMALIZED);
            // On success n is the length without the terminator; if the buffer is too small, n is
            // the size needed. Both that case and a failure leave the name empty, and the path as
            // given is then used.
            final.resize(n > 0 && n < final.size() ? n : 0);
        }
        CloseHandle(existing);
        if (type == FILE_TYPE_DISK && known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return Fail(FileError::IsDirectory, why);
        if (mode != Replace) return Fail(FileError::Exists, why);
        if (type != FILE_TYPE_DISK) {
            // A device or pipe: written into, never replaced.
            HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) return Fail(FromLastError(GetLastError()), why);
            handle_ = h;
            direct_ = true;
            return 1;
        }
        // A link's final target is what is replaced.
        if (known && (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !final.empty())
            target_ = final;
        replacing_ = true;
        // Kept for Commit, which puts some of these attributes back on the new file.
        attributes_ = known ? info.dwFileAttributes : 0;
    } else {
        const DWORD error = GetLastError();
        // Only a missing file lets creation go on. A missing directory or a denied access ends
        // here, before a temporary file is made.
        if (error != ERROR_FILE_NOT_FOUND) return Fail(FromLastError(error), why);
        // A dangling link is something that exists.
        if (mode != Replace && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return Fail(FileError::Exists, why);
    }
    for (int attempt = 0; handle_ == nullptr && attempt < 64; ++attempt) {
        std::wstring name = TemporaryNameBeside(target_);
        // CREATE_NEW refuses a name already in use, so no existing file is overwritten; such a
        // clash leads to another random name, up to 64 tries. Sharing 0 keeps others from opening
        // the unfinished file.
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = h;
            temporary_ = std::move(name);
            slot_ = RememberTemporary(temporary_);
        } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            return Fail(FromLastError(GetLastError()), why);
        }
    }
    if (handle_ == nullptr) return Fail(FileError::Failed, why);
    if (why != nullptr) *why = FileError::None;
    return 1;
}

int OutputFile::Write(const void* data, size_t size) {
    // A failure sticks: after one failed write, later calls fail too and Commit refuses, so
    // content with a gap cannot become the target.
    if (handle_ == nullptr || failed_ || (data == nullptr && size != 0)) {
        failed_ = true;
        return 0;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5
        // GiB is requested as 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
        if (!WriteFile(handle_, p, chunk, &written, nullptr) || written == 0) {
            failed_ = true;
            return 0;
        }
        p += written;
        size -= written;
    }
    return 1;
}

// The order is flush, close, put in place, restore attributes. An error up to the move discards
// the temporary file and leaves the object ready for another Create.
int OutputFile::Commit(FileError* why) {
    if (handle_ == nullptr || failed_) return Fail(FileError::Failed, why);
    // Direct output has no temporary file to move; what was written has already gone to the device
    // or pipe.
    if (direct_) {
        const BOOL closed = CloseHandle(handle_);
        handle_ = nullptr;
        direct_ = false;
        return closed ? 1 : Fail(FromLastError(GetLastError()), why);
    }
    // The data is flushed before the name changes, so that the target's name does not come to
    // stand for content still waiting in the cache.
    const BOOL flushed = FlushFileBuffers(handle_);
    const BOOL closed = CloseHandle(handle_);
    // Cleared whether or not closing worked, so that Discard does not close the handle a second
    // time.
    handle_ = nullptr;
    if (!flushed || !closed) return Fail(FromLastError(GetLastError()), why);
    BOOL done = FALSE;
    if (replacing_) {
        // Keeps the replaced file's attributes and security, as an in-place rewrite would.
        done = ReplaceFileW(target_.c_str(), temporary_.c_str(), nullptr,
                            REPLACEFILE_WRITE_THROUGH | REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        if (!done && GetLastError() == ERROR_FILE_NOT_FOUND)  // the old file went away meanwhile
            done = MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING);
    } else {
        // With CreateNew the replace flag is left out: a file that appeared at the target since
        // Create makes the move fail instead of being overwritten.
        done = MoveFileExW(temporary_.c_str(), target_.c_str(),
                           MOVEFILE_WRITE_THROUGH | (mode_ == Replace ? MOVEFILE_REPLACE_EXISTING : 0));
    }
    if (!done) return Fail(FromLastError(GetLastError()), why);
    if (replacing_) {
        // Set again: not every implementation of ReplaceFileW carries them over.
        constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        // The result is not checked, since the new content is already in place by now.
        if ((attributes_ & kKept) != 0) SetFileAttributesW(target_.c_str(), attributes_ & kKept);
    }
    // The temporary name no longer belongs to a file of this object. Emptying it keeps the Discard
    // below from deleting by that name, so that call only resets the fields.
    temporary_.clear();
    ForgetTemporary(slot_);
    Discard();
    return 1;
}

// Returns the object to its initial state and may be called repeatedly. The handle goes first
// because it was opened without delete sharing, and DeleteFileW would fail while it is open. Bytes
// already sent to a device are not taken back.
void OutputFile::Discard() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
    if (!temporary_.empty()) {
        DeleteFileW(temporary_.c_str());
        temporary_.clear();
    }
    // Freed after the deletion, so the table lists the file for as long as this object is
    // responsible for it.
    ForgetTemporary(slot_);
    direct_ = false;
    replacing_ = false;
    attributes_ = 0;
    failed_ = false;
    target_.clear();
}

void OutputFile::RemoveTemporariesOnSignals() {
    // The exchange lets only the first call register the handler, since Windows would otherwise
    // add it again. The one handler serves the whole table.
    static std::atomic<bool> installed{false};
    if (!installed.exchange(true)) SetConsoleCtrlHandler(RemoveTemporaries, TRUE);
}

// Reserves a name only; whoever uses it creates the file. The name is recorded at once, so the
// control handler knows it before the file exists.
TemporaryName::TemporaryName(const std::wstring& beside) : path_(TemporaryNameBeside(beside)) {
    slot_ = RememberTemporary(path_);
}

TemporaryName::~TemporaryName() {
    // If the file was not created or has been moved away, the deletion fails and that is ignored.
    DeleteFileW(path_.c_str());
    ForgetTemporary(slot_);
}

}  // namespace Tarn
