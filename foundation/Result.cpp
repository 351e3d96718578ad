/*
 * Turns a result code into its name by binary search in a constant table. A compile-time check
 * keeps the table strictly ascending, which the search relies on.
 */
#include <tarn/Result.h>

#include "foundation/ResultTable.h"

#include <algorithm>
#include <iterator>

namespace Tarn {

namespace {

constexpr bool IsStrictlySorted() {
    for (size_t i = 1; i < std::size(Detail::kResultNames); ++i)
        if (Detail::kResultNames[i - 1].Code >= Detail::kResultNames[i].Code) return false;
    return true;
}
static_assert(IsStrictlySorted(), "the result table must be sorted by code without duplicates");

constexpr wchar_t kUnknownResult[] = L"Unknown Result!!!";

}  // namespace

const wchar_t* ResultString(int code) {
    const auto* end = std::end(Detail::kResultNames);
    const auto* it = std::lower_bound(std::begin(Detail::kResultNames), end, code,
                                      [](const Detail::ResultName& row, int c) { return row.Code < c; });
    // A value between two rows lands on the larger one, and one above the last row on end, hence
    // both tests.
    return it != end && it->Code == code ? it->Name : kUnknownResult;
}

}  // namespace Tarn
