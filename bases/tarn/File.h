/// @file
/// File access.
#pragma once

#include <tarn/BasesConfig.h>

#include <cstddef>
#include <string>

namespace Tarn {

/// Why a file operation failed.
enum class FileError : int {
    None = 0,      ///< No failure.
    NotFound,      ///< No such file, or a directory on its path is missing.
    IsDirectory,   ///< The path names a directory.
    NotRegular,    ///< A device, FIFO or socket where a regular file is needed.
    AccessDenied,  ///< Permission denied, or a read-only file system.
    Exists,        ///< Something exists at a path that must be new.
    TooLarge,      ///< Longer than the operation reads.
    Changed,       ///< The file's size or modification time changed while it was read.
    Failed,        ///< Any other failure.
};

/// The reason in a few words ("not found", "a directory", "not a regular file", ...); static text,
/// never null.
TARN_BASES_API const char* FileErrorText(FileError error);

/// What tells whether a file changed: its size and modification time.
struct FileStamp {
    unsigned long long Size = 0;  ///< Bytes.
    long long Modified = 0;  ///< The modification time, in the platform's finest unit.
    /// Same size and modification time.
    bool operator==(const FileStamp& other) const { return Size == other.Size && Modified == other.Modified; }
    /// Not operator==.
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

/// Questions about the file system.
class TARN_BASES_API FileSys {
public:
    /// Non-zero when the path names an existing regular file (not a directory), else 0.
    /// @param path  UTF-8 on POSIX, as every path of the library
    static int IsExistFile(const std::wstring& path);
};

/// A file opened with the Windows access, sharing and creation-disposition values. Paths are
/// UTF-8 on POSIX; a backslash is not a separator there. Sharing is honoured on Windows only.
///
/// Thread safety: one object is used by one thread at a time; distinct objects are independent.
/// The object owns the open file and closes it in Close or the destructor; it cannot be copied.
class TARN_BASES_API FileIo {
public:
    static constexpr unsigned int AccessRead = 0x80000000u;   ///< Open access: read.
    static constexpr unsigned int AccessWrite = 0x40000000u;  ///< Open access: write.
    static constexpr unsigned int ShareRead = 1;              ///< Others may read meanwhile (Windows).
    static constexpr unsigned int ShareWrite = 2;             ///< Others may write meanwhile (Windows).
    /// Disposition: create a new file.
    static constexpr unsigned int CreateNew = 1;         // fails if the file exists
    /// Disposition: create a new file or truncate an existing one.
    static constexpr unsigned int CreateAlways = 2;      // creates or truncates
    /// Disposition: open an existing file.
    static constexpr unsigned int OpenExisting = 3;      // fails if the file does not exist
    /// Disposition: open the file, creating it when it does not exist.
    static constexpr unsigned int OpenAlways = 4;        // opens or creates
    /// Disposition: open an existing file and truncate it to 0 bytes.
    static constexpr unsigned int TruncateExisting = 5;  // fails if the file does not exist

    /// An object with no file open.
    FileIo();
    FileIo(const FileIo&) = delete;             ///< Not copyable: the object owns its file.
    FileIo& operator=(const FileIo&) = delete;  ///< Not copyable.
    /// Closes the file.
    virtual ~FileIo();  // closes the file

    /// Opens a file; an open file is closed first. Opening a directory fails.
    /// @param path         UTF-8 on POSIX
    /// @param access       AccessRead, AccessWrite or both (or-ed)
    /// @param share        ShareRead, ShareWrite, both or 0 (honoured on Windows only)
    /// @param disposition  CreateNew, CreateAlways, OpenExisting, OpenAlways or TruncateExisting
    /// @return non-zero when the file is open, 0 otherwise
    int Open(const std::wstring& path, unsigned int access, unsigned int share, unsigned int disposition);
    /// Non-zero when a file is open.
    int IsOpen() const;
    /// The file's length in bytes; 0 when no file is open.
    unsigned long long GetFileSize();
    /// Reads up to @p size bytes into @p buffer at the current position. Returns the bytes read,
    /// 0 at the end of the file or on failure.
    unsigned int Read(void* buffer, unsigned int size);
    /// Writes @p size bytes from @p buffer at the current position. Returns the bytes written,
    /// fewer on failure.
    unsigned int Write(const void* buffer, unsigned int size);
    /// Places the position @p distance bytes before the end of the file; non-zero on success.
    int SeekFromEnd(long long distance);
    /// Places the position @p offset bytes from the start; non-zero on success.
    int SeekFromStart(unsigned long long offset);
    /// Closes the file, if one is open.
    void Close();

    /// Opens an existing regular file (read access, or read and write with AccessWrite) without
    /// blocking: a device, FIFO, socket or directory is refused; non-zero on success.
    /// @param path    UTF-8 on POSIX
    /// @param access  AccessRead, or AccessRead | AccessWrite
    /// @param why     when not null, receives the reason of a failure
    int OpenRegular(const std::wstring& path, unsigned int access = AccessRead, FileError* why = nullptr);
    /// The open file's size and modification time; non-zero on success.
    int GetStamp(FileStamp& stamp);
    /// Cuts the open file to size bytes (write access); non-zero on success.
    int Truncate(unsigned long long size);

    /// Reads a whole regular file of at most limit bytes into contents, refusing one that changed
    /// while it was read; non-zero on success.
    /// @param path      UTF-8 on POSIX
    /// @param limit     the most bytes read; a longer file fails with FileError::TooLarge
    /// @param contents  receives the bytes
    /// @param why       when not null, receives the reason of a failure
    static int ReadRegularFile(const std::wstring& path, unsigned long long limit, std::string& contents,
                               FileError* why = nullptr);

private:
#if defined(_WIN32)
    void* handle_ = nullptr;  // the file's HANDLE; null when none is open
#else
    int fd_ = -1;
#endif
};

/// Writes a file that appears only when complete. Create prepares the output for a path; Write
/// appends bytes; Commit puts the file in place; a file not committed (a failed write, Discard, the
/// destructor) leaves nothing behind under any name. One thread at a time per object.
///
/// What Create does with what is at the path:
/// - nothing: a new file, made unnamed where the file system allows (linked into place at Commit),
///   otherwise under a hidden temporary name beside the target that is removed on failure;
/// - a regular file: with Replace, a new file takes its place at Commit in one step, with the old
///   file's permissions (and owner and group where the process may set them); otherwise refused
///   (FileError::Exists) and left alone;
/// - a symbolic link: with Replace, its final target is what is written (the link stays);
/// - a device or FIFO: with Replace, written into directly (never replaced); otherwise Exists;
/// - a directory: refused (FileError::IsDirectory).
class TARN_BASES_API OutputFile {
public:
    /// Create mode: never touches anything that exists at the path.
    static constexpr int CreateNew = 0;  // never touches anything that exists at the path
    /// Create mode: replaces a regular file, writes into a device.
    static constexpr int Replace = 1;    // replaces a regular file, writes into a device

    /// An output with nothing created.
    OutputFile();
    OutputFile(const OutputFile&) = delete;             ///< Not copyable.
    OutputFile& operator=(const OutputFile&) = delete;  ///< Not copyable.
    /// Discards an uncommitted file.
    ~OutputFile();  // discards an uncommitted file

    /// Non-zero when the output is ready for writing.
    /// @param path  UTF-8 on POSIX
    /// @param mode  CreateNew or Replace
    /// @param why   when not null, receives the reason of a failure
    int Create(const std::wstring& path, int mode, FileError* why = nullptr);
    /// Appends size bytes; non-zero when all were written; a failed write makes Commit fail.
    int Write(const void* data, size_t size);
    /// Non-zero when the complete file now stands at the path; why, when not null, receives the
    /// reason of a failure.
    int Commit(FileError* why = nullptr);
    /// Gives up the output; nothing is left behind.
    void Discard();
#if !defined(_WIN32)
    /// The descriptor written to, for encoders that write by themselves; -1 when none.
    int Descriptor() const { return fd_; }
#endif

    /// For programs: SIGINT, SIGTERM and SIGHUP (Ctrl+C, Ctrl+Break and console close on Windows)
    /// first remove the temporary files of outputs not yet committed, then take their default course.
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

/// A unique unused name beside a path, for a file that another writer makes there (an encoder that
/// takes a path). Whatever exists under the name is removed at destruction, and by the signals of
/// OutputFile::RemoveTemporariesOnSignals.
class TARN_BASES_API TemporaryName {
public:
    /// A new name in the folder of beside (the path of the file to be made).
    explicit TemporaryName(const std::wstring& beside);
    TemporaryName(const TemporaryName&) = delete;             ///< Not copyable.
    TemporaryName& operator=(const TemporaryName&) = delete;  ///< Not copyable.
    /// Removes whatever exists under the name.
    ~TemporaryName();

    /// The name, a full path.
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
    int slot_ = -1;
};

}  // namespace Tarn
