// File masks with the Windows wildcard rules, for the directory search of every platform.
#include "platform/DirectorySearch.h"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace Tarn::Platform {

namespace {

// Names compare as the platform's file system compares them.
bool SameChar(wchar_t a, wchar_t b) {
#if defined(_WIN32)
    return a == b || std::towupper(a) == std::towupper(b);
#else
    return a == b;
#endif
}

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
                if (j < n && SameChar(name[j], e.Ch)) next[j + 1] = 1;
                break;
            case Token::Star:
                // NOLINTNEXTLINE(bugprone-narrowing-conversions): j <= n, the size of a vector.
                std::fill(next.begin() + j, next.end(), 1);
                break;
            case Token::DosStar: {
                // Any run of characters that does not take in the name's last dot.
                const size_t end = (lastDot != std::wstring::npos && lastDot >= j) ? lastDot : n;
                // NOLINTNEXTLINE(bugprone-narrowing-conversions): j and end are at most n.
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

}  // namespace Tarn::Platform
