#include "platform/DirectorySearch.h"

#include <tarn/Text.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace Tarn::Platform {

struct DirectorySearch::State {
    DIR* Dir = nullptr;
    struct Found {
        std::string Name;  // as the file system holds it
        unsigned char Type;
    };
    std::vector<Found> Names;  // the matching names, sorted
    size_t Next = 0;

    ~State() {
        if (Dir) ::closedir(Dir);
    }

    // Reads every matching name and sorts them by their bytes, so that the order is the same on
    // every file system (the system's order is that of the directory's storage).
    void ReadAll(const std::wstring& mask) {
        while (const dirent* d = ::readdir(Dir)) {
            const std::wstring name = Utf8ToWide(d->d_name);
            // A name with a backslash cannot be written in the library's path form: it would name
            // another file. Such entries are not delivered.
            if (name.find(L'\\') != std::wstring::npos) continue;
            if (!MatchesFileMask(name, mask)) continue;
            Names.push_back({d->d_name, d->d_type});
        }
        std::sort(Names.begin(), Names.end(), [](const Found& a, const Found& b) { return a.Name < b.Name; });
    }

    bool Deliver(DirectoryEntry& entry) {
        if (Next >= Names.size()) return false;
        const Found& found = Names[Next++];
        bool isDir = found.Type == DT_DIR;
        if (found.Type == DT_UNKNOWN || found.Type == DT_LNK) {
            struct stat st;
            isDir = ::fstatat(::dirfd(Dir), found.Name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entry.Name = Utf8ToWide(found.Name);
        entry.IsDirectory = isDir;
        return true;
    }
};

DirectorySearch::DirectorySearch() = default;
DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::First(const std::wstring& pattern, DirectoryEntry& entry) {
    Close();
    std::string path = WideToUtf8(pattern);
    if (path.find('\0') != std::string::npos) return false;
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? path : path.substr(slash + 1);
    if (mask.empty()) return false;

    auto state = std::make_unique<State>();
    state->Dir = ::opendir(dir.c_str());
    if (!state->Dir) return false;
    state->ReadAll(Utf8ToWide(mask));
    if (!state->Deliver(entry)) return false;
    state_ = std::move(state);
    return true;
}

bool DirectorySearch::Next(DirectoryEntry& entry) {
    return state_ && state_->Deliver(entry);
}

void DirectorySearch::Close() { state_.reset(); }

}  // namespace Tarn::Platform
