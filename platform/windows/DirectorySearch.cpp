/*
 * Lists the entries of one directory that match a mask, on the system's find handle. First opens
 * the handle and delivers the first entry, Next reads on from it, and Close, a new First or
 * destruction ends the search through State's destructor.
 */
#include "platform/DirectorySearch.h"

#include <windows.h>

namespace Tarn::Platform {

struct DirectorySearch::State {
    HANDLE Find = INVALID_HANDLE_VALUE;

    ~State() {
        if (Find != INVALID_HANDLE_VALUE) ::FindClose(Find);
    }

    static void Fill(const WIN32_FIND_DATAW& data, DirectoryEntry& entry) {
        entry.Name = data.cFileName;
        entry.IsDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
};

DirectorySearch::DirectorySearch() = default;
DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::First(const std::wstring& pattern, DirectoryEntry& entry) {
    Close();
    // An embedded null would cut the pattern short at c_str() and search for something else.
    if (pattern.empty() || pattern.find(L'\0') != std::wstring::npos) return false;
    auto state = std::make_unique<State>();
    WIN32_FIND_DATAW data;
    // The system matches the mask, with its wildcard rules and case-insensitively.
    state->Find = ::FindFirstFileW(pattern.c_str(), &data);
    if (state->Find == INVALID_HANDLE_VALUE) return false;
    State::Fill(data, entry);
    // Kept only after success, so Next returns false after a failed First.
    state_ = std::move(state);
    return true;
}

bool DirectorySearch::Next(DirectoryEntry& entry) {
    if (!state_) return false;
    WIN32_FIND_DATAW data;
    if (!::FindNextFileW(state_->Find, &data)) return false;
    State::Fill(data, entry);
    return true;
}

void DirectorySearch::Close() { state_.reset(); }

}  // namespace Tarn::Platform
