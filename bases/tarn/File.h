// File access.
#pragma once

#include <tarn/BasesConfig.h>

#include <cstddef>
#include <string>

namespace Tarn {

// Why a file operation failed.
enum class FileError : int {
    None = 0,
    NotFound,      // no such file, or a directory on its path is missing
    IsDirectory,   // the path names a directory
    NotRegular,    // a device, FIFO or socket where a regular file is needed
    AccessDenied,  // permission denied, or a read-only file system
    Exists,        // something exists at a path that must be new
    TooLarge,      // longer than the operation reads
    Changed,       // the file's size or modification time changed while it was read
    Failed,        // any other failure
};

// The reason in a few words ("not found", "a directory", "not a regular file", ...).
TARN_BASES_API const char* FileErrorText(FileError error);

// What tells whether a file changed: its size and modification time.
struct FileStamp {
    unsigned long long Size = 0;
    long long Modified = 0;  // in the platform's finest unit
    bool operator==(const FileStamp& other) const { return Size == other.Size && Modified == other.Modified; }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

class TARN_BASES_API FileSys {
public:
    // Non-zero when the path names an existing regular file (not a directory).
    static int IsExistFile(const std::wstring& path);
};

// A file opened with the Windows access, sharing and creation-disposition values. Paths are
// UTF-8 on POSIX; a backslash is not a separator there. Sharing is honoured on Windows only.
class TARN_BASES_API FileIo {
public:
    static constexpr unsigned int AccessRead = 0x80000000u;
    static constexpr unsigned int AccessWrite = 0x40000000u;
    static constexpr unsigned int ShareRead = 1;
    static constexpr unsigned int ShareWrite = 2;
    static constexpr unsigned int CreateNew = 1;         // fails if the file exists
    static constexpr unsigned int CreateAlways = 2;      // creates or truncates
    static constexpr unsigned int OpenExisting = 3;      // fails if the file does not exist
    static constexpr unsigned int OpenAlways = 4;        // opens or creates
    static constexpr unsigned int TruncateExisting = 5;  // fails if the file does not exist

    FileIo();
    FileIo(const FileIo&) = delete;
    FileIo& operator=(const FileIo&) = delete;
    virtual ~FileIo();  // closes the file

    // Non-zero when the file is open. Opening a directory fails. An open file is closed first.
    int Open(const std::wstring& path, unsigned int access, unsigned int share, unsigned int disposition);
    int IsOpen() const;
    // The file's length in bytes; 0 when no file is open.
    unsigned long long GetFileSize();
    // Bytes read, 0 at the end of the file or on failure.
    unsigned int Read(void* buffer, unsigned int size);
    // Bytes written, fewer on failure.
    unsigned int Write(const void* buffer, unsigned int size);
    // Places the position distance bytes before the end of the file; non-zero on success.
    int SeekFromEnd(long long distance);
    // Places the position at an offset from the start; non-zero on success.
    int SeekFromStart(unsigned long long offset);
    void Close();

    // Opens an existing regular file (read access, or read and write with AccessWrite) without
    // blocking: a device, FIFO, socket or directory is refused. why, when given, receives the reason.
    int OpenRegular(const std::wstring& path, unsigned int access = AccessRead, FileError* why = nullptr);
    // The open file's size and modification time; non-zero on success.
    int GetStamp(FileStamp& stamp);
    // Cuts the open file to size bytes (write access); non-zero on success.
    int Truncate(unsigned long long size);

    // Reads a whole regular file of at most limit bytes into contents, refusing one that changed
    // while it was read; non-zero on success, why receives the reason of a failure.
    static int ReadRegularFile(const std::wstring& path, unsigned long long limit, std::string& contents,
                               FileError* why = nullptr);

private:
#if defined(_WIN32)
    void* handle_ = nullptr;  // the file's HANDLE; null when none is open
#else
    int fd_ = -1;
#endif
};

// Writes a file that appears only when complete. Create prepares the output for a path; Write
// appends bytes; Commit puts the file in place; a file not committed (a failed write, Discard, the
// destructor) leaves nothing behind under any name.
//
// What Create does with what is at the path:
// - nothing: a new file, made unnamed where the file system allows (linked into place at Commit),
//   otherwise under a hidden temporary name beside the target that is removed on failure;
// - a regular file: with Replace, a new file takes its place at Commit in one step, with the old
//   file's permissions (and owner and group where the process may set them); otherwise refused
//   (FileError::Exists) and left alone;
// - a symbolic link: with Replace, its final target is what is written (the link stays);
// - a device or FIFO: with Replace, written into directly (never replaced); otherwise Exists;
// - a directory: refused (FileError::IsDirectory).
class TARN_BASES_API OutputFile {
public:
    static constexpr int CreateNew = 0;  // never touches anything that exists at the path
    static constexpr int Replace = 1;    // replaces a regular file, writes into a device

    OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // discards an uncommitted file

    // Non-zero when the output is ready for writing; why, when given, receives the reason of a failure.
    int Create(const std::wstring& path, int mode, FileError* why = nullptr);
    // Non-zero when all bytes were written; a failed write makes Commit fail.
    int Write(const void* data, size_t size);
    // Non-zero when the complete file now stands at the path.
    int Commit(FileError* why = nullptr);
    void Discard();
#if !defined(_WIN32)
    // The descriptor written to, for encoders that write by themselves; -1 when none.
    int Descriptor() const { return fd_; }
#endif

    // For programs: SIGINT, SIGTERM and SIGHUP (Ctrl+C, Ctrl+Break and console close on Windows)
    // first remove the temporary files of outputs not yet committed, then take their default course.
    static void RemoveTemporariesOnSignals();

private:
    int Fail(FileError error, FileError* why);

    bool failed_ = false;
    bool direct_ = false;  // writing into a device or FIFO
    int slot_ = -1;        // the temporary's entry in the list the signal handlers clean up
    int mode_ = CreateNew;
#if defined(_WIN32)
    void* handle_ = nullptr;
    std::wstring target_;
    std::wstring temporary_;
    bool replacing_ = false;  // a regular file stands at the target
    unsigned long attributes_ = 0;  // its attributes
#else
    int fd_ = -1;
    bool unnamed_ = false;  // an O_TMPFILE file, linked into place at Commit
    std::string target_;
    std::string temporary_;
#endif
};

// A unique unused name beside a path, for a file that another writer makes there (an encoder that
// takes a path). Whatever exists under the name is removed at destruction, and by the signals of
// OutputFile::RemoveTemporariesOnSignals.
class TARN_BASES_API TemporaryName {
public:
    explicit TemporaryName(const std::wstring& beside);
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName();

    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
    int slot_ = -1;
};

}  // namespace Tarn
