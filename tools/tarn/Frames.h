// Raw frame formats, sizes and output files for the tarn tool.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarn_tool {

struct RawFormat {
    const char* name;
    unsigned int colorSpace;
};

// I420, YV12, YUYV, RGB24, RGB32 (names case-insensitive); throws UsageError naming the argument.
RawFormat ParseRawFormat(const std::string& text, const std::string& argument);
// "WxH" with positive even sizes up to 16384; throws UsageError naming the argument.
void ParseSize(const std::string& text, const std::string& argument, int& width, int& height);
// Bytes of a frame of that format and size.
size_t FrameBytes(unsigned int colorSpace, int width, int height);

// Reads a whole file; throws UsageError naming it.
std::vector<unsigned char> ReadFile(const std::string& path);
// Writes a whole file through a temporary file beside it, renamed over the target when complete.
// An existing target is replaced only with force; otherwise throws UsageError naming it.
void WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes, bool force);
// Runs write(temporary path) and renames the temporary file over path when it returns; the temporary
// file is removed when write throws. Same rules for an existing target as WriteFileAtomically.
void WriteThroughTemporary(const std::string& path, bool force, const std::function<void(const std::string&)>& write);
// Throws UsageError when path exists and force is not given.
void CheckOutputPath(const std::string& path, bool force);

}  // namespace tarn_tool
