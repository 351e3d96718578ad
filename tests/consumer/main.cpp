// Uses a little of each library through the umbrella header; prints a line and returns 0 when all is
// as expected, otherwise the number of the first failed check.
#include <tarn/Tarn.h>

#include <cstdio>
#include <cstring>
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

    // The library loaded is the one whose headers this program was compiled with.
    const Tarn::Version version = Tarn::GetVersion();
    if (version.Major != TARN_VERSION_MAJOR || version.Minor != TARN_VERSION_MINOR ||
        version.Patch != TARN_VERSION_PATCH || std::strcmp(Tarn::GetVersionString(), TARN_VERSION_STRING) != 0)
        return 7;

    // The GDI functions of the interface (the system's on Windows) link and work.
    const unsigned char pixels[2 * 2 * 4] = {};
    const HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, pixels);
    BITMAP info{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) != static_cast<int>(sizeof info) ||
        info.bmWidth != 2 || info.bmHeight != 2 || info.bmBitsPixel != 32 || DeleteObject(bitmap) == 0)
        return 8;

    std::printf("tarn consumer ok: %ls %llu %ls %s\n", Tarn::ResultString(Tarn::ResultFailed), id, name.c_str(),
                Tarn::GetVersionString());
    return 0;
}
