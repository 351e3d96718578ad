// tarn pattern: writes a test frame (colour bars over a moving grey ramp) in any raw colour space.
#include "Command.h"
#include "Frames.h"

#include <tarn/VideoProcessor.h>

#include <iostream>

namespace tarn_tool {

namespace {

// Colour bars in the top three quarters, a grey ramp that moves by `frame` pixels in the rest.
std::vector<unsigned char> MakeRgb24Pattern(int width, int height, int frame) {
    // The rows run white, yellow, cyan, green, magenta, red, blue, black, with the bytes in the
    // order the RGB24 frame stores them.
    static const unsigned char kBars[8][3] = {// B, G, R
                                              {255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                              {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    // Integer division rounds down: a height of 2 gives one bar row and one ramp row.
    const int barRows = height * 3 / 4;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            unsigned char* p = row + static_cast<size_t>(x) * 3;
            if (y < barRows) {
                // With a width of 640 each bar is 80 pixels wide: x = 79 gives index 0, x = 80
                // gives 1 and x = 639 gives 7. As x stays below width, the index cannot pass 7.
                const unsigned char* bar = kBars[static_cast<size_t>(x) * 8 / width];
                p[0] = bar[0], p[1] = bar[1], p[2] = bar[2];
            } else {
                // The sum is made in 64 bits, so a large frame number cannot overflow it, and it
                // wraps at the right edge. Width 100, frame 30, x = 80: 110 % 100 = 10, and the
                // grey is 10 * 255 / 99 = 25.
                const long long shifted = (static_cast<long long>(x) + frame) % width;
                const auto v = static_cast<unsigned char>(shifted * 255 / (width > 1 ? width - 1 : 1));
                p[0] = p[1] = p[2] = v;
            }
        }
    }
    return rgb;
}

}  // namespace

Registration AddPatternCommand(CLI::App& parent) {
    CLI::App* app = parent.add_subcommand("pattern", "Write a raw test frame: colour bars over a moving grey ramp");
    struct Options {
        std::string size, format, out;
        int frame = 0;
        bool force = false, json = false;
    };
    // CLI11 writes the parsed values through references to these fields, and the returned callback
    // runs after this function has ended; the shared pointer it copies keeps them alive.
    auto o = std::make_shared<Options>();
    app->add_option("OUT", o->out, "Raw frame file to write")->required();
    app->add_option("--size", o->size, "Frame size WxH (even sides, at most 67108864 pixels)")->required();
    app->add_option("--format", o->format, "Raw format: I420, YV12, YUYV, RGB24 or RGB32")->required();
    // A negative number could make the remainder in the ramp negative, so the parser refuses it.
    app->add_option("--frame", o->frame, "Frame number: moves the ramp by that many pixels")->check(CLI::NonNegativeNumber);
    app->add_flag("--force", o->force,
                  "Replace an existing OUT (a regular file keeps its permissions; a link's target is written; a "
                  "device or FIFO is written into)");
    app->add_flag("--json", o->json, "Print JSON");
    // Size, format and output path are dealt with before the pattern is built, so the pixel work
    // starts after all three calls have returned.
    return {app, [o] {
                int width = 0, height = 0;
                ParseSize(o->size, "--size", width, height);
                const RawFormat format = ParseRawFormat(o->format, "--format");
                CheckOutputPath(o->out, o->force);
                std::vector<unsigned char> rgb = MakeRgb24Pattern(width, height, o->frame);
                std::vector<unsigned char> frame;
                if (format.colorSpace == Tarn::ColorSpaceRgb24) {
                    frame = std::move(rgb);
                } else {
                    // Convert gets a bare pointer without a length, so the buffer must already
                    // have the full size of the target format.
                    frame.assign(FrameBytes(format.colorSpace, width, height), 0);
                    const Tarn::VideoRes res{width, height};
                    // A failed conversion throws before WriteOutput is reached, so OUT is not
                    // written with a half-converted frame.
                    if (!Tarn::VideoProcessor::Convert(rgb.data(), Tarn::ColorSpaceRgb24, res, frame.data(),
                                                       format.colorSpace))
                        throw UsageError{"pattern: conversion to " + std::string(format.name) + " failed"};
                }
                WriteOutput(o->out, frame.data(), frame.size(), o->force);
                if (o->json)
                    std::cout << "{\"file\":" << JsonString(o->out) << ",\"format\":" << JsonString(format.name)
                              << ",\"width\":" << width << ",\"height\":" << height << ",\"bytes\":" << frame.size()
                              << "}\n";
                else
                    std::cout << "wrote " << Shown(o->out) << ": " << format.name << " " << width << "x" << height << ", "
                              << frame.size() << " bytes\n";
                return kExitOk;
            }};
}

}  // namespace tarn_tool
