// Directory search by a file-name pattern, with the Windows wildcard rules.
#pragma once

#include <tarn/Config.h>

#include <memory>
#include <string>

// Internal to the library (not installed, not exported); the tool and the tests compile FileMask.cpp
// and the search of their platform into themselves.
namespace Tarn::Platform {

struct DirectoryEntry {
    std::wstring Name;         // file name within the searched directory
    bool IsDirectory = false;  // the entry is a directory (a link to one counts as one)
};

// Walks the entries of one directory whose names match a pattern: the directory, a separator and
// a file mask ("plugins\\*.*"), or the mask alone for the current directory. The backslash is the
// separator ('/' is accepted too). Names compare as the platform's file system does: case-sensitive
// on POSIX, case-insensitive on Windows (where the system itself matches the mask). "." and ".." are
// delivered like any other entry when they match. On POSIX a name holding a backslash is not
// delivered: in the library's path form it would name another file. Entries come sorted by name:
// on POSIX in the byte order of the names, whatever the file system's own order; on Windows in the
// order the system enumerates them (sorted on NTFS).
class DirectorySearch {
public:
    DirectorySearch();
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Starts a search and gives its first entry; false when the directory cannot be searched or
    // no entry matches. A search already running is ended first.
    bool First(const std::wstring& pattern, DirectoryEntry& entry);
    // The next matching entry; false when there is none.
    bool Next(DirectoryEntry& entry);
    // Ends the search; the destructor does so too.
    void Close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The Windows rules for a file mask: '*' matches any run of characters, '?' one character or none
// before a dot or the end of the name; "*.*" matches every name, with or without a dot; "*."
// matches names without a dot; a '*' before a dot stops at the name's last dot ("*.txt" matches
// "a.b.txt" but not "a.txt.bak"). Characters compare as in the directory search.
bool MatchesFileMask(const std::wstring& name, const std::wstring& mask);

}  // namespace Tarn::Platform
