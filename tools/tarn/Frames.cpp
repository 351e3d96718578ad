/*
 * Parses raw frame formats and sizes given as text, computes frame byte counts, and moves whole
 * files in and out of memory. Bad input and file errors are thrown as UsageError. Output goes
 * through a temporary file in the target's directory: the caller's function fills it, and a rename
 * then puts it in place. The check for an existing target runs both before writing and just before
 * the rename, so a long write does not rely on an old answer.
 */
#include "Frames.h"

#include "Command.h"

#include <tarn/VideoProcessor.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace tarn_tool {

namespace fs = std::filesystem;

namespace {

const RawFormat kFormats[] = {
    {"I420", Tarn::ColorSpaceI420}, {"YV12", Tarn::ColorSpaceYv12},   {"YUYV", Tarn::ColorSpaceYuyv},
    {"RGB24", Tarn::ColorSpaceRgb24}, {"RGB32", Tarn::ColorSpaceRgb32},
};

// Maps only ASCII a to z, so the result does not depend on the locale.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
}

}  // namespace

RawFormat ParseRawFormat(const std::string& text, const std::string& argument) {
    const std::string u = Upper(text);
    // YUY2 is accepted as a second spelling of YUYV; the returned entry still carries the name
    // YUYV, which is what callers print.
    for (const RawFormat& f : kFormats)
        if (u == f.name || (u == "YUY2" && f.colorSpace == Tarn::ColorSpaceYuyv)) return f;
    throw UsageError{argument + ": unknown raw format '" + text + "' (use I420, YV12, YUYV, RGB24 or RGB32)"};
}

void ParseSize(const std::string& text, const std::string& argument, int& width, int& height) {
    const size_t x = text.find_first_of("xX");
    auto number = [&](const std::string& part) {
        // Five digits at most keeps std::stoi from overflowing, and allowing digits only rejects
        // signs and spaces. A second separator fails here too: "640x480x2" leaves "480x2" as the
        // height part.
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return -1;
        return std::stoi(part);
    };
    const int w = x == std::string::npos ? -1 : number(text.substr(0, x));
    const int h = x == std::string::npos ? -1 : number(text.substr(x + 1));
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        throw UsageError{argument + ": '" + text + "' is not a size WxH (1 to 16384 each)"};
    if (w % 2 || h % 2) throw UsageError{argument + ": " + text + " has an odd side; raw frames have even sizes"};
    // The outputs are assigned only after every check has passed, so a throw leaves the caller's
    // values untouched.
    width = w;
    height = h;
}

size_t FrameBytes(unsigned int colorSpace, int width, int height) {
    // Widened before multiplying so that the product is computed in size_t rather than int.
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    switch (colorSpace) {
        case Tarn::ColorSpaceI420:
        // One full-size plane plus two quarter-size ones: 640x480 gives 307200 * 3 / 2 = 460800
        // bytes. Even sides keep the division exact.
        case Tarn::ColorSpaceYv12: return pixels * 3 / 2;
        case Tarn::ColorSpaceYuyv: return pixels * 2;
        case Tarn::ColorSpaceRgb24: return pixels * 3;
        case Tarn::ColorSpaceRgb32: return pixels * 4;
        default: return 0;
    }
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw UsageError{path + ": is a directory"};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError{path + ": cannot open (" + std::strerror(errno) + ")"};
    // The extra parentheses around the first iterator stop the line from being parsed as a
    // function declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw UsageError{path + ": read failed"};
    return bytes;
}

void CheckOutputPath(const std::string& path, bool force) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw UsageError{path + ": is a directory"};
    if (!force && fs::exists(path, ec)) throw UsageError{path + ": exists (use --force to replace it)"};
}

void WriteThroughTemporary(const std::string& path, bool force, const std::function<void(const std::string&)>& write) {
    CheckOutputPath(path, force);
    const fs::path target(path);
    std::random_device rd;
    fs::path temp;
    std::error_code ec;
    // A random suffix is drawn until the name is free. Staying in the target's directory avoids a
    // rename across file systems, which would fail.
    do {
        temp = target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(rd()));
    } while (fs::exists(temp, ec));
    try {
        write(temp.string());
    } catch (...) {
        // The error_code overload does not throw on a file system error, so the exception from
        // write is the one that reaches the caller.
        fs::remove(temp, ec);
        throw;
    }
    // Checked again: the target may have appeared while the temporary file was written.
    if (!force && fs::exists(target, ec)) {
        fs::remove(temp, ec);
        throw UsageError{path + ": exists (use --force to replace it)"};
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw UsageError{path + ": cannot replace (" + ec.message() + ")"};
    }
}

void WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes, bool force) {
    WriteThroughTemporary(path, force, [&](const std::string& temp) {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw UsageError{path + ": cannot create (" + std::strerror(errno) + ")"};
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the test below also catches errors that appear only then,
        // such as a full disk.
        out.close();
        if (!out) throw UsageError{path + ": write failed"};
    });
}

}  // namespace tarn_tool
