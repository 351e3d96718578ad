/*
 * Creates files without ever exposing a half-written one under the target's name. A ReplacingFile
 * writes to a temporary file beside its target, and Commit renames it over the target; Discard,
 * which the destructor also runs, removes a temporary that was not committed. CreateNewFile
 * instead refuses a name that is taken.
 */
#include "platform/FileCreation.h"

#include <tarn/Text.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace Tarn::Platform {

ReplacingFile::~ReplacingFile() { Discard(); }

int ReplacingFile::Create(const std::wstring& path) {
    Discard();
    if (path.empty()) return 0;
    target_ = WideToUtf8(path);
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // Only a name collision is worth another random suffix; other errors would recur, so they end
    // the loop.
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
        std::string name = target_ + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            failed_ = false;
            temporary_ = std::move(name);
            return 1;
        }
        if (errno != EEXIST) break;
    }
    target_.clear();
    return 0;
}

int ReplacingFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_) return 0;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        // The failure is remembered, so later writes are refused and Commit cannot publish a file
        // with a gap.
        if (n <= 0) {
            failed_ = true;
            return 0;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 1;
}

int ReplacingFile::Commit() {
    if (fd_ < 0) return 0;
    // close can report a delayed write error, so its result decides whether the rename may happen.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (failed_ || closed != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return 0;
    }
    temporary_.clear();
    return 1;
}

void ReplacingFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

CreateNewResult CreateNewFile(const std::string& utf8Path, int& fd) {
    // O_EXCL makes the existence test and the creation one step, so two callers cannot both create
    // the file.
    fd = ::open(utf8Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return CreateNewResult::Created;
    return errno == EEXIST ? CreateNewResult::Exists : CreateNewResult::Failed;
}

void RemoveFile(const std::string& utf8Path) { ::unlink(utf8Path.c_str()); }

}  // namespace Tarn::Platform
