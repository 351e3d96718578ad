// The file-system path of a path in the library's wide text (internal): the wide text itself on
// Windows, its UTF-8 form on POSIX.
#pragma once

#include <tarn/Text.h>

#include <filesystem>
#include <string>

namespace Tarn::Detail {

inline std::filesystem::path NativePath(const std::wstring& path) {
#if defined(_WIN32)
    return std::filesystem::path(path);
#else
    return std::filesystem::path(WideToUtf8(path));
#endif
}

}  // namespace Tarn::Detail
