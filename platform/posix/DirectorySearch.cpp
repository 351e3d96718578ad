/*
 * Walks one directory and hands out, one per call, the entries whose names match a file mask.
 * First splits the pattern at its last separator, opens the directory and keeps a State only if
 * something matched; Next goes on from there, and gives false once Close or a failed First has
 * left no State. Entries come in readdir's order, unsorted.
 */
#include "platform/DirectorySearch.h"

#include <tarn/Text.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace Tarn::Platform {

struct DirectorySearch::State {
    DIR* Dir = nullptr;
    std::wstring Mask;

    ~State() {
        if (Dir) ::closedir(Dir);
    }

    bool Read(DirectoryEntry& entry) {
        while (const dirent* d = ::readdir(Dir)) {
            std::wstring name = Utf8ToWide(d->d_name);
            // A name with a backslash cannot be written in the library's path form: it would name
            // another file. Such entries are not delivered.
            if (name.find(L'\\') != std::wstring::npos) continue;
            if (!MatchesFileMask(name, Mask)) continue;
            bool isDir = d->d_type == DT_DIR;
            // Some file systems report no type, and a link's type says nothing of its target.
            // Flags of 0 make fstatat follow the link, so a dangling link counts as no directory.
            if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
                struct stat st;
                isDir = ::fstatat(::dirfd(Dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            entry.Name = std::move(name);
            entry.IsDirectory = isDir;
            return true;
        }
        return false;
    }
};

DirectorySearch::DirectorySearch() = default;
DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::First(const std::wstring& pattern, DirectoryEntry& entry) {
    Close();
    std::string path = WideToUtf8(pattern);
    // opendir would stop at an embedded null and search a different directory.
    if (path.find('\0') != std::string::npos) return false;
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    // The slash stays with the directory, so "\*.txt" searches "/" and not an empty name.
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? path : path.substr(slash + 1);
    if (mask.empty()) return false;

    auto state = std::make_unique<State>();
    state->Mask = Utf8ToWide(mask);
    state->Dir = ::opendir(dir.c_str());
    if (!state->Dir) return false;
    if (!state->Read(entry)) return false;
    state_ = std::move(state);
    return true;
}

bool DirectorySearch::Next(DirectoryEntry& entry) {
    return state_ && state_->Read(entry);
}

void DirectorySearch::Close() { state_.reset(); }

}  // namespace Tarn::Platform
