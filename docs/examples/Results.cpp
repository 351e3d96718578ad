// Result codes and their names.
#include <tarn/Result.h>

#include <cwchar>

#include "Check.h"

int main() {
    //! [results]
    const int result = Tarn::ResultFailed;               // 105
    const wchar_t* name = Tarn::ResultString(result);    // L"ResultFailed", static text
    const wchar_t* unknown = Tarn::ResultString(4242);   // L"Unknown Result!!!"
    //! [results]
    EXAMPLE_CHECK(std::wcscmp(name, L"ResultFailed") == 0);
    EXAMPLE_CHECK(std::wcscmp(unknown, L"Unknown Result!!!") == 0);
    EXAMPLE_CHECK(std::wcscmp(Tarn::ResultString(Tarn::ResultSucceeded), L"ResultSucceeded") == 0);
    return 0;
}
