// File creation for the library's writers: whole-file replacement and exclusive creation.
#pragma once

#include <cstddef>
#include <string>

namespace Tarn::Platform {

// A file that replaces its target only when complete: Create opens a temporary file in the
// target's directory, Commit renames it over the target (an existing file is replaced). A file
// that is not committed is removed, so a failed write never leaves a truncated target behind.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();  // discards an uncommitted file

    // Non-zero when the temporary file was created.
    int Create(const std::wstring& path);
    // Non-zero when all bytes were written; a failed write makes Commit fail.
    int Write(const void* data, std::size_t size);
    // Non-zero when the complete file now stands at the target path.
    int Commit();
    void Discard();

private:
    bool failed_ = false;
#if defined(_WIN32)
    void* handle_ = nullptr;  // the temporary file's HANDLE
    std::wstring target_;
    std::wstring temporary_;
#else
    int fd_ = -1;
    std::string target_;  // UTF-8
    std::string temporary_;
#endif
};

#if !defined(_WIN32)
// Why an exclusive creation failed.
enum class CreateNewResult { Created, Exists, Failed };

// Creates a file that must not exist yet (never opens or truncates an existing one) for writing;
// fd receives the descriptor, owned by the caller.
CreateNewResult CreateNewFile(const std::string& utf8Path, int& fd);
// Removes a file that the caller created.
void RemoveFile(const std::string& utf8Path);
#endif

}  // namespace Tarn::Platform
