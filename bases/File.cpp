// File access shared by the platforms.
#include <tarn/File.h>

#include <new>

namespace Tarn {

const char* FileErrorText(FileError error) {
    switch (error) {
        case FileError::None: return "no error";
        case FileError::NotFound: return "not found";
        case FileError::IsDirectory: return "a directory";
        case FileError::NotRegular: return "not a regular file";
        case FileError::AccessDenied: return "permission denied";
        case FileError::Exists: return "exists";
        case FileError::TooLarge: return "too large";
        case FileError::Changed: return "the file changed while it was read";
        // Leaves the switch so that this value and any number outside the enumeration share the
        // text below.
        case FileError::Failed: break;
    }
    return "failed";
}

// All or nothing: contents holds the whole file on 1 and is empty on 0. The file is stamped before
// and after reading, and a difference in size or time discards what was read. A file of exactly
// limit bytes is accepted.
int FileIo::ReadRegularFile(const std::wstring& path, unsigned long long limit, std::string& contents,
                            FileError* why) {
    contents.clear();
    const auto fail = [why](FileError error) {
        if (why != nullptr) *why = error;
        return 0;
    };
    FileIo file;
    if (!file.OpenRegular(path, AccessRead, why)) return 0;
    FileStamp before, after;
    if (!file.GetStamp(before)) return fail(FileError::Failed);
    if (before.Size > limit) return fail(FileError::TooLarge);
    try {
        contents.resize(static_cast<size_t>(before.Size));
    } catch (const std::bad_alloc&) {
        return fail(FileError::Failed);
    }
    size_t done = 0;
    while (done < contents.size()) {
        const size_t want = contents.size() - done;
        // Read takes an unsigned int, so one request is capped at 1 GiB: a file of 2.5 GiB is
        // asked for as 1, 1 and 0.5 GiB.
        const unsigned int n = file.Read(contents.data() + done, static_cast<unsigned int>(want < (1u << 30) ? want : (1u << 30)));
        if (n == 0) break;
        done += n;
    }
    // One byte past the expected end shows growth directly, even where the modification time has
    // not moved. The probe must come before the second stamp.
    char extra = 0;
    const bool grew = done == contents.size() && file.Read(&extra, 1) != 0;
    const bool stamped = file.GetStamp(after) != 0;
    if (!stamped || grew || !(after == before) || done != contents.size()) {
        contents.clear();
        // A short read of a file that kept its size and time is a read error.
        return fail(stamped && !grew && after == before ? FileError::Failed : FileError::Changed);
    }
    if (why != nullptr) *why = FileError::None;
    return 1;
}

}  // namespace Tarn
