// Start-up probe: a program that links the library and prints one result name.
#include <tarn/Tarn.h>

#include <cstdio>

int main() { return std::printf("%ls\n", Tarn::ResultString(Tarn::ResultFailed)) > 0 ? 0 : 1; }
