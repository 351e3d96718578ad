// tarn convert: a raw frame to a picture file (format by extension) or to another raw colour space,
// optionally flipped, mirrored and adjusted.
#include "Command.h"
#include "Frames.h"

#include "../../video/FrameLayout.h"

#include <tarn/Tarn.h>

#include <iostream>
#include <memory>
#include <optional>

namespace tarn_tool {

namespace {

// The levels are optional so that a level of 0 can be told from an option that was not given.
struct Options {
    std::string in, out, from, size, to;
    bool flip = false, mirror = false, force = false, json = false;
    std::optional<int> brightness, contrast, sharpness, smoothing;
};

// Tests whether a level was given, not its value: --brightness 0 still counts as an adjustment and
// sends the frame through RGB24.
bool Adjusts(const Options& o) {
    return o.flip || o.mirror || o.brightness || o.contrast || o.sharpness || o.smoothing;
}

// Picture format code by OUT's extension (case-insensitive), or 0.
unsigned char PictureFormat(const std::string& path) {
    // A dot counts only within the last path component: in "shots.png/frame" a slash follows the
    // last dot, so the path has no extension and the result is 0.
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return 0;
    const std::string ext = Lower(path.substr(dot + 1));
    if (ext == "bmp") return Tarn::ImageFormatBmp;
    if (ext == "jpg" || ext == "jpeg") return Tarn::ImageFormatJpeg;
    if (ext == "png") return Tarn::ImageFormatPng;
    if (ext == "tif" || ext == "tiff") return Tarn::ImageFormatTiff;
    if (ext == "gif") return Tarn::ImageFormatGif;
    return 0;
}

// Applies the picture options to packed RGB24 rows. Flip, mirror, brightness and contrast work on
// bitmap rows padded to 4 bytes, sharpness and smoothing on packed rows.
void Adjust(std::vector<unsigned char>& rgb, int width, int height, const Options& o) {
    using VP = Tarn::VideoProcessor;
    // At width 6 a packed row has 18 bytes and a padded one 20, so rows have to be copied one by
    // one between the two layouts.
    const size_t packed = static_cast<size_t>(width) * 3;
    const size_t stride = Tarn::FrameLayout::BitmapStride(static_cast<size_t>(width));
    std::vector<unsigned char> padded(stride * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        std::copy_n(rgb.data() + packed * static_cast<size_t>(y), packed, padded.data() + stride * static_cast<size_t>(y));
    // The chosen steps work in place on padded, in this fixed order whatever the order on the
    // command line. A failure does not skip the later steps, but the check after them throws
    // before anything is copied back to rgb.
    bool ok = true;
    if (o.flip) ok &= VP::FlipImage(padded.data(), Tarn::ColorSpaceRgb24, width, height) != 0;
    if (o.mirror) ok &= VP::FlopImage(padded.data(), Tarn::ColorSpaceRgb24, width, height) != 0;
    if (o.brightness) ok &= VP::AdjBrightness(padded.data(), width, height, *o.brightness) != 0;
    if (o.contrast) ok &= VP::AdjContrast(padded.data(), width, height, *o.contrast) != 0;
    if (!ok) throw UsageError{"convert: a picture adjustment failed"};
    // Copies only the packed part of each row back, dropping the padding before the filters run.
    for (int y = 0; y < height; ++y)
        std::copy_n(padded.data() + stride * static_cast<size_t>(y), packed, rgb.data() + packed * static_cast<size_t>(y));
    // The filters read one buffer and write another. Each swap makes the result the current
    // picture, so with both options smoothing works on the sharpened picture and reuses the older
    // buffer as its destination.
    std::vector<unsigned char> filtered(rgb.size());
    if (o.sharpness) {
        if (!VP::AdjSharpness(rgb.data(), filtered.data(), width, height, *o.sharpness))
            throw UsageError{"convert: sharpening failed"};
        rgb.swap(filtered);
    }
    if (o.smoothing) {
        if (!VP::AdjSmoothing(rgb.data(), filtered.data(), width, height, *o.smoothing))
            throw UsageError{"convert: smoothing failed"};
        rgb.swap(filtered);
    }
}

// Returns a frame in the wanted format and leaves src unchanged; a pair of formats that Convert
// refuses ends in a UsageError naming both.
std::vector<unsigned char> ConvertFrame(const std::vector<unsigned char>& src, const RawFormat& from,
                                        const RawFormat& to, int width, int height) {
    // Equal formats give an exact copy without calling the converter, so callers need not check
    // for that case themselves.
    if (from.colorSpace == to.colorSpace) return src;
    std::vector<unsigned char> dst(FrameBytes(to.colorSpace, width, height));
    if (!Tarn::VideoProcessor::Convert(src.data(), from.colorSpace, Tarn::VideoRes{width, height}, dst.data(),
                                       to.colorSpace))
        throw UsageError{std::string("convert: no conversion from ") + from.name + " to " + to.name};
    return dst;
}

// Lets unique_ptr hand the image back through DestroyImage, also when SavePicture leaves by an
// exception.
struct ImageDeleter {
    void operator()(Tarn::Image* image) const { Tarn::DestroyImage(image); }
};

void SavePicture(const std::vector<unsigned char>& frame, const RawFormat& format, int width, int height,
                 unsigned char pictureFormat, const std::string& out, bool force) {
    std::unique_ptr<Tarn::Image, ImageDeleter> image(Tarn::CreateImage(pictureFormat));
    if (!image) throw UsageError{out + ": cannot make an image"};
    // Zeroed first, so that fields not set below hold zero and not leftover memory.
    Tarn::VideoRawDesc desc{};
    desc.Width = width;
    desc.Height = height;
    desc.ColorSpace = format.colorSpace;
    if (!image->LoadFromRawFrame(frame.data(), frame.size(), desc))
        throw UsageError{std::string("convert: cannot make a picture of a ") + format.name + " frame"};
    // The picture is saved under the name passed to the callback, not under out. A failed encoding
    // leaves the callback by an exception, so it returns normally only after ResultSucceeded.
    WriteThroughTemporary(out, force, [&](const std::wstring& temp) {
        const int result = image->SaveToFile(temp);
        if (result != Tarn::ResultSucceeded)
            throw UsageError{out + ": encoding the picture failed (" + Narrow(Tarn::ResultString(result)) + ")"};
    });
}

// Checks formats, size and output path before reading the input, so a mistake in the arguments is
// reported without waiting for standard input or converting anything.
int Run(const Options& o) {
    const RawFormat from = ParseRawFormat(o.from, "--from");
    int width = 0, height = 0;
    ParseSize(o.size, "--size", width, height);
    const std::optional<RawFormat> to = o.to.empty() ? std::nullopt : std::optional(ParseRawFormat(o.to, "--to"));
    // With --to the extension of OUT is not looked at: "out.png" with --to I420 receives a raw
    // I420 frame. Without it, an unknown extension is an error.
    const unsigned char pictureFormat = to ? 0 : PictureFormat(o.out);
    if (!to && pictureFormat == 0)
        throw UsageError{o.out + ": unknown picture type (use .bmp .jpg .png .tif .gif, or --to for a raw frame)"};
    CheckOutputPath(o.out, o.force);

    // The expected byte count follows from the format and size given, since a raw frame carries no
    // header that states them.
    std::vector<unsigned char> frame = ReadInput(o.in, FrameBytes(from.colorSpace, width, height),
                                                 std::string("a ") + from.name + " frame of " + o.size);

    // Tracks the format that frame holds at each point; it must change together with frame, or the
    // later conversion or picture would misread the bytes.
    RawFormat current = from;
    // Adjust handles RGB24 only. A YUYV frame with --flip and --to YUYV is therefore converted to
    // RGB24 and back, while without any adjustment its bytes are written unchanged.
    if (Adjusts(o)) {
        const RawFormat rgb24{"RGB24", Tarn::ColorSpaceRgb24};
        frame = ConvertFrame(frame, from, rgb24, width, height);
        Adjust(frame, width, height, o);
        current = rgb24;
    }
    const char* wrote = nullptr;
    if (to) {
        frame = ConvertFrame(frame, current, *to, width, height);
        WriteOutput(o.out, frame.data(), frame.size(), o.force);
        wrote = to->name;
    } else {
        SavePicture(frame, current, width, height, pictureFormat, o.out, o.force);
        // Indexed by the codes PictureFormat returns, so the order must match the ImageFormat
        // values, and a format added there needs a name at its own position here.
        static const char* const kNames[] = {"", "", "BMP", "JPEG", "PNG", "TIFF", "GIF"};
        wrote = kNames[pictureFormat];
    }
    // Reached only once the output has been written, as every failure before this leaves by an
    // exception. JSON strings go through JsonString, while the plain line passes both paths
    // through Shown.
    if (o.json)
        std::cout << "{\"input\":" << JsonString(o.in) << ",\"from\":" << JsonString(from.name)
                  << ",\"output\":" << JsonString(o.out) << ",\"format\":" << JsonString(wrote)
                  << ",\"width\":" << width << ",\"height\":" << height << "}\n";
    else
        std::cout << "converted " << Shown(o.in) << " (" << from.name << " " << width << "x" << height << ") to " << Shown(o.out)
                  << " (" << wrote << ")\n";
    return kExitOk;
}

}  // namespace

Registration AddConvertCommand(CLI::App& parent) {
    CLI::App* app = parent.add_subcommand(
        "convert", "Turn a raw frame into a picture (.bmp .jpg .png .tif .gif by OUT's extension) or another raw format");
    // The options below are bound to the members of this object, and parsing fills them in after
    // this function has returned. The runner's copy of the shared pointer keeps the object alive,
    // so the Registration must be kept until parsing and running are done.
    auto o = std::make_shared<Options>();
    app->add_option("IN", o->in, "Raw frame file (a regular file), or - for standard input")->required();
    app->add_option("OUT", o->out, "Picture or raw frame file to write")->required();
    app->add_option("--from", o->from, "Raw format of IN: I420, YV12, YUYV, RGB24 or RGB32")->required();
    app->add_option("--size", o->size, "Frame size WxH (even sides, at most 67108864 pixels)")->required();
    app->add_option("--to", o->to, "Write a raw frame of this format instead of a picture");
    app->add_flag("--flip", o->flip, "Turn the picture upside down");
    app->add_flag("--mirror", o->mirror, "Mirror the picture left to right");
    // The range checks on this and the other levels run during parsing, so Run sees only values
    // within them.
    app->add_option("--brightness", o->brightness, "Brightness level 0 to 255")->check(CLI::Range(0, 255));
    app->add_option("--contrast", o->contrast, "Contrast level 0 to 255")->check(CLI::Range(0, 255));
    app->add_option("--sharpness", o->sharpness, "Sharpening level 0 to 5")->check(CLI::Range(0, 5));
    app->add_option("--smoothing", o->smoothing, "Smoothing level 0 to 5")->check(CLI::Range(0, 5));
    app->add_flag("--force", o->force,
                  "Replace an existing OUT (a regular file keeps its permissions; a link's target is written; a "
                  "device or FIFO is written into)");
    app->add_flag("--json", o->json, "Print JSON");
    return {app, [o] { return Run(*o); }};
}

}  // namespace tarn_tool
