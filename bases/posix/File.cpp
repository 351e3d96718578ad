// POSIX file access of the base library.
#include <tarn/File.h>

#include <climits>

#include <tarn/Text.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarn {

int FileSys::IsExistFile(const std::wstring& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while a directory does not.
    return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

FileIo::FileIo() = default;
FileIo::~FileIo() { Close(); }

int FileIo::Open(const std::wstring& path, unsigned int access, unsigned int /*share*/,
                 unsigned int disposition) {
    // The old file is closed first, so a failed Open leaves the object closed, not on the earlier
    // file.
    Close();
    const bool read = (access & AccessRead) != 0;
    const bool write = (access & AccessWrite) != 0;
    // Keeps the descriptor from passing to programs started through exec.
    int flags = O_CLOEXEC;
    // Without the write bit the file is opened for reading, even if the read bit is missing too.
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    // CreateAlways with write access alone ends up as O_WRONLY | O_CREAT | O_TRUNC; an unknown
    // value fails before the file system is touched.
    switch (disposition) {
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
    // A signal can interrupt open, which is no failure, so the call is repeated. The process umask
    // narrows the 0666 mode of a new file.
    do {
        fd = ::open(native.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return 0;
    struct stat st {};
    // POSIX lets a directory be opened for reading, so it has to be refused here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    fd_ = fd;
    return 1;
}

int FileIo::IsOpen() const { return fd_ >= 0 ? 1 : 0; }

unsigned long long FileIo::GetFileSize() {
    // 0 stands for a closed file and a failed query as well as for an empty file.
    if (fd_ < 0) return 0;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<unsigned long long>(st.st_size);
}

unsigned int FileIo::Read(void* buffer, unsigned int size) {
    if (fd_ < 0 || buffer == nullptr) return 0;
    auto* p = static_cast<unsigned char*>(buffer);
    unsigned int total = 0;
    while (total < size) {
        // read may deliver less than asked, so the loop goes on until the buffer is full.
        const ssize_t n = ::read(fd_, p + total, size - total);
        if (n < 0 && errno == EINTR) continue;
        // 0 is the end of the file and a negative value an error; both return the bytes read so
        // far.
        if (n <= 0) break;
        total += static_cast<unsigned int>(n);
    }
    return total;
}

unsigned int FileIo::Write(const void* buffer, unsigned int size) {
    if (fd_ < 0 || (buffer == nullptr && size != 0)) return 0;
    const auto* p = static_cast<const unsigned char*>(buffer);
    unsigned int total = 0;
    while (total < size) {
        // A partial write continues with the rest; a result below size means that writing stopped
        // early.
        const ssize_t n = ::write(fd_, p + total, size - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<unsigned int>(n);
    }
    return total;
}

int FileIo::SeekFromEnd(long long distance) {
    if (fd_ < 0 || distance == LLONG_MIN) return 0;  // -LLONG_MIN does not exist
    // distance counts back from the end: 10 in a 100-byte file moves to offset 90, and a negative
    // value moves beyond the end.
    return ::lseek(fd_, static_cast<off_t>(-distance), SEEK_END) >= 0 ? 1 : 0;
}

int FileIo::SeekFromStart(unsigned long long offset) {
    // off_t is signed, so a larger offset would turn negative in the cast.
    if (fd_ < 0 || offset > static_cast<unsigned long long>(INT64_MAX)) return 0;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0 ? 1 : 0;
}

void FileIo::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the object as closed, so a second Close, or the destructor after it, does not
        // close a descriptor number that may since have been reused.
        fd_ = -1;
    }
}

}  // namespace Tarn
