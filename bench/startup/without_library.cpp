// Start-up anchor: the same program linked only to the library's run-time dependencies (each kept
// as a needed library though nothing of it is called).
#include <cstdio>

int main() { return std::printf("%ls\n", L"ResultFailed") > 0 ? 0 : 1; }
