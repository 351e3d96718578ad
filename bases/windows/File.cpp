// Windows file access of the base library.
#include <tarn/File.h>

#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>

#include <climits>

namespace Tarn {

// A path that is missing or whose attributes cannot be read gives 0, and so does a directory.
int FileSys::IsExistFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
}

FileIo::FileIo() = default;
FileIo::~FileIo() { Close(); }

// Whatever was open is closed before the arguments are checked, so a failed Open leaves the object
// closed.
int FileIo::Open(const std::wstring& path, unsigned int access, unsigned int share, unsigned int disposition) {
    Close();
    if (disposition < CreateNew || disposition > TruncateExisting) return 0;
    // The access bits, like the disposition, go to CreateFileW without translation, so the class's
    // constants must keep the Windows values.
    const DWORD desired = access & (AccessRead | AccessWrite);
    // Creating or truncating needs write access (as the POSIX build requires too).
    if (disposition != OpenExisting && (desired & AccessWrite) == 0) return 0;
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened.
    HANDLE h = CreateFileW(path.c_str(), desired, share & (FILE_SHARE_READ | FILE_SHARE_WRITE), nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, whereas null means closed in this
    // class, so the failure value must not reach handle_.
    if (h == INVALID_HANDLE_VALUE) return 0;
    handle_ = h;
    return 1;
}

int FileIo::IsOpen() const { return handle_ != nullptr ? 1 : 0; }

// A result of 0 can mean an empty file, a closed object or a failed query.
unsigned long long FileIo::GetFileSize() {
    LARGE_INTEGER size{};
    if (handle_ == nullptr || !GetFileSizeEx(handle_, &size) || size.QuadPart < 0) return 0;
    return static_cast<unsigned long long>(size.QuadPart);
}

// Repeats until size bytes have arrived, the file ends or a read fails. With 100 bytes left and a
// size of 128, it returns 100; an error after some bytes likewise shows only as a short count.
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

// The distance counts backwards from the end: 128 in a file of 1000 bytes leads to position 872.
// LLONG_MIN is refused because its negation does not fit.
int FileIo::SeekFromEnd(long long distance) {
    if (handle_ == nullptr || distance == LLONG_MIN) return 0;
    LARGE_INTEGER move{};
    move.QuadPart = -distance;
    return SetFilePointerEx(handle_, move, nullptr, FILE_END) ? 1 : 0;
}

int FileIo::SeekFromStart(unsigned long long offset) {
    // A larger offset would turn negative in the signed field.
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

}  // namespace Tarn
