// Whole-file replacement on CreateFileW / WriteFile / MoveFileExW.
#include "platform/FileCreation.h"

#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <random>

namespace Tarn::Platform {

ReplacingFile::~ReplacingFile() { Discard(); }

// Data goes to a temporary file beside the target, in the same directory, so that Commit can put
// it in place by a rename. The target itself is not touched before that.
int ReplacingFile::Create(const std::wstring& path) {
    Discard();
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return 0;
    target_ = path;
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 64; ++attempt) {
        wchar_t suffix[32];
        // A dot, 16 hex digits and ".tmp" make 21 characters, which fit the 32 with the
        // terminator.
        std::swprintf(suffix, 32, L".%016llx.tmp", static_cast<unsigned long long>(random()));
        std::wstring name = target_ + suffix;
        // CREATE_NEW: never opens a file that is there already.
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = h;
            failed_ = false;
            temporary_ = std::move(name);
            return 1;
        }
        // Only a name already taken is worth another random name; other errors would come back on
        // each try.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    target_.clear();
    return 0;
}

int ReplacingFile::Write(const void* data, std::size_t size) {
    if (handle_ == nullptr || failed_) return 0;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!WriteFile(handle_, p, chunk, &written, nullptr) || written == 0) {
            // The failure sticks: later writes return 0, and Commit deletes the temporary file
            // instead of moving it.
            failed_ = true;
            return 0;
        }
        p += written;
        size -= written;
    }
    return 1;
}

int ReplacingFile::Commit() {
    if (handle_ == nullptr) return 0;
    // The handle was opened without sharing, so it has to be closed before the file can be moved.
    const BOOL closed = CloseHandle(handle_);
    handle_ = nullptr;
    if (failed_ || !closed ||
        !MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary_.c_str());
        temporary_.clear();
        return 0;
    }
    temporary_.clear();
    return 1;
}

// After a Commit both members are already cleared, so this does nothing and the committed file
// stays.
void ReplacingFile::Discard() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
    if (!temporary_.empty()) {
        DeleteFileW(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace Tarn::Platform
