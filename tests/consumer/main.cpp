// Uses a little of each library through the umbrella header; prints a line and returns 0 when all is
// as expected, otherwise the number of the first failed check.
#include <tarn/Tarn.h>

#include <cstdio>
#include <cwchar>
#include <string>

int main() {
    if (std::wcscmp(Tarn::ResultString(Tarn::ResultFailed), L"ResultFailed") != 0) return 1;
    if (std::wcscmp(Tarn::ResultString(-1), L"Unknown Result!!!") != 0) return 2;

    const unsigned long long id = Tarn::CreateMediaId();
    if (id != 1001 || Tarn::CreateHandle() != 1002) return 3;

    const std::wstring text = L"{E4069A28-BB6E-4776-AF24-163DC7802B7F}";
    if (Tarn::Guid::FromString(text).ToString() != text) return 4;

    Tarn::TarnXmlWriter writer;
    if (!writer.BeginDocument() || !writer.BeginElement(L"Consumer") || !writer.EndDocument()) return 5;
    Tarn::TarnXmlReader reader;
    std::wstring name;
    if (!reader.Parse(writer.GetDocument()) || !reader.GetElement(reader.GetRootElement(), name) ||
        name != L"Consumer")
        return 6;

    std::printf("tarn consumer ok: %ls %llu %ls\n", Tarn::ResultString(Tarn::ResultFailed), id, name.c_str());
    return 0;
}
