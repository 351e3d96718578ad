// File access.
#pragma once

#include <tarn/BasesConfig.h>

#include <string>

namespace Tarn {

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

private:
#if defined(_WIN32)
    void* handle_ = nullptr;  // the file's HANDLE; null when none is open
#else
    int fd_ = -1;
#endif
};

}  // namespace Tarn
