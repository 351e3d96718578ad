// Raw frame formats, sizes and output files for the tarn tool.
#pragma once

#include <tarn/File.h>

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
// The most pixels a frame may have: what an image object holds, so that every command accepts the
// same sizes and a picture of any accepted frame can be made.
constexpr long long kMaxFramePixels = 1LL << 26;

// "WxH" with positive even sides up to 16384 and at most kMaxFramePixels pixels; throws UsageError
// naming the argument.
void ParseSize(const std::string& text, const std::string& argument, int& width, int& height);
// Bytes of a frame of that format and size.
size_t FrameBytes(unsigned int colorSpace, int width, int height);

// Reads a whole input of exactly `expected` bytes: a regular file, or standard input for "-". The
// size of a file is checked before anything is read. Throws UsageError naming the input and what is
// wrong (not found, a directory, not a regular file, permission denied, the wrong size).
std::vector<unsigned char> ReadInput(const std::string& path, size_t expected, const std::string& what);

// Checks, before any work, that path can be written: its directory exists, it is not a directory,
// and without force nothing exists there. Throws UsageError naming it.
void CheckOutputPath(const std::string& path, bool force);
// Writes a whole file through Tarn::OutputFile: the file appears only when complete (never a partial
// file under any name, also on SIGINT, SIGTERM or SIGHUP). With force a regular file is replaced
// keeping its permissions, a symbolic link's target is written, a device or FIFO is written into;
// without it nothing existing is touched. Throws UsageError naming the path and what is wrong.
void WriteOutput(const std::string& path, const unsigned char* data, size_t size, bool force);
// Runs save(temporary path), a writer that creates a new file at the path it is given, and writes
// that file to path by the rules of WriteOutput. The temporary file lives in the system's temporary
// directory and is removed afterwards, and on those signals.
void WriteThroughTemporary(const std::string& path, bool force, const std::function<void(const std::wstring&)>& save);

// What is wrong with a file, in a few words.
std::string Describe(Tarn::FileError error);

}  // namespace tarn_tool
