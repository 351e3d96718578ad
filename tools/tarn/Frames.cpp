/*
 * Checks what the user typed for a raw frame and moves whole files between disk, standard input
 * and memory. ParseRawFormat and ParseSize turn text into values, FrameBytes turns those into a
 * byte count, and ReadInput accepts an input only if it has exactly the count it is given. Results
 * leave through WriteOutput, directly or from WriteThroughTemporary when a writer insists on
 * creating its own file. Failures found here are thrown as UsageError with a message naming the
 * argument or the input.
 */
#include "Frames.h"

#include "Command.h"

#include <tarn/Text.h>
#include <tarn/VideoProcessor.h>

#include "../../video/FrameLayout.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace tarn_tool {

namespace fs = std::filesystem;

namespace {

// Names must be upper case here: ParseRawFormat upper-cases the user's text before comparing, so a
// lower-case entry could not match.
const RawFormat kFormats[] = {
    {"I420", Tarn::ColorSpaceI420}, {"YV12", Tarn::ColorSpaceYv12},   {"YUYV", Tarn::ColorSpaceYuyv},
    {"RGB24", Tarn::ColorSpaceRgb24}, {"RGB32", Tarn::ColorSpaceRgb32},
};

// Changes only ASCII a to z, so the result does not depend on the locale and other UTF-8 bytes
// stay as they are.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
}

}  // namespace

RawFormat ParseRawFormat(const std::string& text, const std::string& argument) {
    const std::string u = Upper(text);
    // YUY2 is a second name for YUYV: it equals no table name but matches at the YUYV entry, so
    // the returned name is "YUYV".
    for (const RawFormat& f : kFormats)
        if (u == f.name || (u == "YUY2" && f.colorSpace == Tarn::ColorSpaceYuyv)) return f;
    throw UsageError{argument + ": unknown raw format '" + text + "' (use I420, YV12, YUYV, RGB24 or RGB32)"};
}

// Assigns width and height only after every check has passed, so a throw leaves the caller's
// values untouched.
void ParseSize(const std::string& text, const std::string& argument, int& width, int& height) {
    const size_t x = text.find_first_of("xX");
    // At most five digits reach stoi, so it cannot overflow; signs, spaces and empty parts give
    // -1.
    auto number = [&](const std::string& part) {
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return -1;
        return std::stoi(part);
    };
    // Splits at the first x: "640x480x2" leaves "480x2" as the height, which is not all digits and
    // fails.
    const int w = x == std::string::npos ? -1 : number(text.substr(0, x));
    const int h = x == std::string::npos ? -1 : number(text.substr(x + 1));
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        throw UsageError{argument + ": '" + text + "' is not a size WxH (1 to 16384 each)"};
    if (w % 2 || h % 2) throw UsageError{argument + ": " + text + " has an odd side; raw frames have even sizes"};
    // The side limits alone are not enough: 16384x16384 passes them with 268435456 pixels, while
    // 8192x8192 is exactly the limit of 67108864.
    if (static_cast<long long>(w) * h > kMaxFramePixels)
        throw UsageError{argument + ": " + text + " has more than " + std::to_string(kMaxFramePixels) +
                         " pixels, the most a frame may have"};
    width = w;
    height = h;
}

// Returns 0 for an unlisted format or when the layout function reports failure, so 0 means that
// there is no valid size.
size_t FrameBytes(unsigned int colorSpace, int width, int height) {
    switch (colorSpace) {
        case Tarn::ColorSpaceI420:
        case Tarn::ColorSpaceYv12:
        case Tarn::ColorSpaceYuyv:
        case Tarn::ColorSpaceRgb24:
        case Tarn::ColorSpaceRgb32: {
            size_t bytes = 0;
            return Tarn::FrameLayout::FrameBytes(colorSpace, static_cast<size_t>(width), static_cast<size_t>(height),
                                                 bytes)
                       ? bytes
                       : 0;
        }
        default: return 0;
    }
}

std::string Describe(Tarn::FileError error) {
    switch (error) {
        case Tarn::FileError::NotFound: return "no such file";
        case Tarn::FileError::IsDirectory: return "is a directory";
        case Tarn::FileError::Exists: return "exists (use --force to replace it)";
        default: return Tarn::FileErrorText(error);
    }
}

namespace {

// Reads into bytes until it is full or the input ends; the count read.
size_t ReadFully(std::FILE* in, unsigned char* p, size_t size) {
    size_t done = 0;
    // A pipe may deliver less than was asked for, so a short count is not the end; only 0 stops
    // the loop, and the caller uses ferror to tell an error from the end.
    while (done < size) {
        const size_t n = std::fread(p + done, 1, size - done, in);
        if (n == 0) break;
        done += n;
    }
    return done;
}

// The length found comes as text so that "more than N" can stand in when the real length is
// unknown.
std::string SizeMismatch(const std::string& path, const std::string& have, size_t expected, const std::string& what) {
    return path + ": " + have + " bytes, but " + what + " has " + std::to_string(expected);
}

}  // namespace

std::vector<unsigned char> ReadInput(const std::string& path, size_t expected, const std::string& what) {
    std::vector<unsigned char> bytes;
    if (path == "-") {
        bytes.resize(expected);
#if defined(_WIN32)
        // Text mode would turn CR LF into LF and stop at a 0x1A byte, so this has to come before
        // the first read.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        const size_t got = ReadFully(stdin, bytes.data(), bytes.size());
        unsigned char extra = 0;
        // Tested before the count, so that a failed read is not reported as a short input.
        if (std::ferror(stdin)) throw UsageError{"standard input: read failed"};
        if (got < expected) throw UsageError{SizeMismatch("standard input", std::to_string(got), expected, what)};
        // A stream has no size to ask for; one byte beyond the expected count proves that it is
        // too long.
        if (ReadFully(stdin, &extra, 1) != 0)
            throw UsageError{SizeMismatch("standard input", "more than " + std::to_string(expected), expected, what)};
        return bytes;
    }
    Tarn::FileIo file;
    Tarn::FileError error = Tarn::FileError::None;
    if (!file.OpenRegular(Tarn::Utf8ToWide(path), Tarn::FileIo::AccessRead, &error))
        throw UsageError{path + ": " + Describe(error)};
    Tarn::FileStamp before, after;
    if (!file.GetStamp(before)) throw UsageError{path + ": cannot read its size"};
    if (before.Size != expected) throw UsageError{SizeMismatch(path, std::to_string(before.Size), expected, what)};
    bytes.resize(expected);
    size_t done = 0;
    while (done < bytes.size()) {
        // Read takes its count as an unsigned int; pieces of at most 1 GiB keep the cast from
        // cutting it.
        const size_t want = std::min<size_t>(bytes.size() - done, size_t{1} << 30);
        const unsigned int n = file.Read(bytes.data() + done, static_cast<unsigned int>(want));
        if (n == 0) break;
        done += n;
    }
    // Compared before the count is judged, so a file cut short during reading is reported as
    // changed.
    if (!file.GetStamp(after) || !(after == before)) throw UsageError{path + ": the file changed while it was read"};
    if (done != bytes.size()) throw UsageError{path + ": read failed"};
    return bytes;
}

void CheckOutputPath(const std::string& path, bool force) {
    std::error_code ec;
    const fs::path target = PathOf(path);
    // The link itself is examined, not its target, so a dangling symbolic link counts as existing
    // and needs force.
    const fs::file_status link = fs::symlink_status(target, ec);
    if (fs::exists(link)) {
        if (fs::is_directory(fs::status(target, ec))) throw UsageError{path + ": is a directory"};
        if (!force) throw UsageError{path + ": " + Describe(Tarn::FileError::Exists)};
        return;
    }
    // A bare name such as "out.raw" has no parent path and belongs to the current directory.
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(parent, ec)) throw UsageError{path + ": no such directory: " + Utf8Of(parent)};
}

void WriteOutput(const std::string& path, const unsigned char* data, size_t size, bool force) {
    Tarn::OutputFile::RemoveTemporariesOnSignals();
    Tarn::OutputFile out;
    Tarn::FileError error = Tarn::FileError::None;
    if (!out.Create(Tarn::Utf8ToWide(path), force ? Tarn::OutputFile::Replace : Tarn::OutputFile::CreateNew, &error)) {
        // For an output, NotFound points to the directory, so "no such file" from Describe would
        // mislead.
        if (error == Tarn::FileError::NotFound) {
            const fs::path target = PathOf(path);
            throw UsageError{path + ": no such directory: " +
                             (target.has_parent_path() ? Utf8Of(target.parent_path()) : std::string("."))};
        }
        throw UsageError{path + ": " + Describe(error)};
    }
    if (!out.Write(data, size)) throw UsageError{path + ": write failed"};
    if (!out.Commit(&error)) throw UsageError{path + ": cannot write (" + Describe(error) + ")"};
}

void WriteThroughTemporary(const std::string& path, bool force, const std::function<void(const std::wstring&)>& save) {
    Tarn::OutputFile::RemoveTemporariesOnSignals();
    std::error_code ec;
    fs::path directory = fs::temp_directory_path(ec);
    // Without a temporary directory the file goes beside the target.
    if (ec) directory = PathOf(path).parent_path();
    // Must stay in scope until the file has been read back below.
    const Tarn::TemporaryName temporary(Tarn::Utf8ToWide(Utf8Of(directory / "tarn-output")));
    save(temporary.Path());
    std::string bytes;
    Tarn::FileError error = Tarn::FileError::None;
    if (!Tarn::FileIo::ReadRegularFile(temporary.Path(), std::numeric_limits<unsigned long long>::max(), bytes, &error))
        throw UsageError{path + ": cannot read what was written (" + Describe(error) + ")"};
    WriteOutput(path, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), force);
}

}  // namespace tarn_tool
