#include "platform/DirectorySearch.h"

#include <tarn/Text.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace Tarn::Platform {

namespace {

// Wildcards of the NT matching rules that the Windows directory search translates a mask into.
enum class Token : unsigned char { Literal, Star, DosStar, DosQm, DosDot };

struct Element {
    Token Kind;
    wchar_t Ch;
};

// The Windows translation of a user mask: '?' becomes DOS_QM; '*' before a dot DOS_STAR; a dot
// before '?' or '*', or at the end, DOS_DOT. "*.*" is plain '*'.
std::vector<Element> TranslateMask(const std::wstring& mask) {
    std::vector<Element> out;
    if (mask == L"*.*") {
        out.push_back({Token::Star, 0});
        return out;
    }
    out.reserve(mask.size());
    for (size_t i = 0; i < mask.size(); ++i) {
        const wchar_t c = mask[i];
        const wchar_t next = i + 1 < mask.size() ? mask[i + 1] : 0;
        if (c == L'*')
            out.push_back({next == L'.' ? Token::DosStar : Token::Star, 0});
        else if (c == L'?')
            out.push_back({Token::DosQm, 0});
        else if (c == L'.' && (next == 0 || next == L'?' || next == L'*'))
            out.push_back({Token::DosDot, 0});
        else
            out.push_back({Token::Literal, c});
    }
    return out;
}

}  // namespace

bool MatchesFileMask(const std::wstring& name, const std::wstring& mask) {
    const std::vector<Element> expr = TranslateMask(mask);
    const size_t n = name.size();
    const size_t lastDot = name.rfind(L'.');  // npos when the name has no dot
    // reach[j]: the expression read so far can match exactly the first j characters of the name.
    std::vector<char> reach(n + 1, 0), next(n + 1, 0);
    reach[0] = 1;
    for (const Element& e : expr) {
        std::fill(next.begin(), next.end(), 0);
        for (size_t j = 0; j <= n; ++j) {
            if (!reach[j]) continue;
            switch (e.Kind) {
            case Token::Literal:
                if (j < n && name[j] == e.Ch) next[j + 1] = 1;
                break;
            case Token::Star:
                std::fill(next.begin() + j, next.end(), 1);
                break;
            case Token::DosStar: {
                // Any run of characters that does not take in the name's last dot.
                const size_t end = (lastDot != std::wstring::npos && lastDot >= j) ? lastDot : n;
                std::fill(next.begin() + j, next.begin() + end + 1, 1);
                break;
            }
            case Token::DosQm:
                // One character, or none at a dot or the end of the name.
                if (j == n || name[j] == L'.')
                    next[j] = 1;
                else
                    next[j + 1] = 1;
                break;
            case Token::DosDot:
                // A dot, or nothing beyond the end of the name.
                if (j == n)
                    next[j] = 1;
                else if (name[j] == L'.')
                    next[j + 1] = 1;
                break;
            }
        }
        reach.swap(next);
    }
    return reach[n] != 0;
}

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
    if (path.find('\0') != std::string::npos) return false;
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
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
