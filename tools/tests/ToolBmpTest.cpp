// The tool's BMP files are the same bytes on every platform: compared with a file built here
// from the format's definition (24-bit bottom-up BI_RGB, 96 dpi as 3780 pixels per metre).
#include "ToolTest.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>

namespace {

using namespace tarn_tool_test;

void PutLe(std::string& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The BMP file of a packed top-down B, G, R frame.
std::string BmpOf(const std::string& bgr, std::uint32_t width, std::uint32_t height) {
    const std::size_t row = width * 3, stride = (row + 3) / 4 * 4;
    std::string file(54 + stride * height, '\0');
    PutLe(file, 0, 0x4D42, 2);                                         // "BM"
    PutLe(file, 2, static_cast<std::uint32_t>(file.size()), 4);         // file size
    PutLe(file, 10, 54, 4);                                             // pixel offset
    PutLe(file, 14, 40, 4);                                             // BITMAPINFOHEADER
    PutLe(file, 18, width, 4);
    PutLe(file, 22, height, 4);                                         // positive: bottom-up
    PutLe(file, 26, 1, 2);                                              // planes
    PutLe(file, 28, 24, 2);                                             // bits per pixel
    PutLe(file, 34, static_cast<std::uint32_t>(stride * height), 4);   // image size
    PutLe(file, 38, 3780, 4);                                           // 96 dpi across
    PutLe(file, 42, 3780, 4);                                           // and down
    for (std::size_t y = 0; y < height; ++y) file.replace(54 + (height - 1 - y) * stride, row, bgr, y * row, row);
    return file;
}

class ToolBmp : public ToolTest {};

TEST_F(ToolBmp, ConvertWritesTheDefinedBytes) {
    std::mt19937 random(7);  // (raw frames have even sides; 38 and 2 pixels leave row padding)
    for (const auto& [w, h] : {std::pair<std::uint32_t, std::uint32_t>{38, 24}, {64, 48}, {2, 2}, {2, 6}}) {
        std::string frame(static_cast<std::size_t>(w) * h * 3, '\0');
        for (char& c : frame) c = static_cast<char>(random());
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const fs::path raw = Path(size + ".rgb"), bmp = Path(size + ".bmp");
        Spit(raw, frame);
        const Outcome o = Run({"convert", raw.string(), bmp.string(), "--from", "RGB24", "--size", size});
        ASSERT_EQ(o.exit, 0) << size << "\n" << o.err;
        const std::string written = Slurp(bmp), expected = BmpOf(frame, w, h);
        ASSERT_EQ(written.size(), expected.size()) << size;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(static_cast<unsigned char>(written[i]), static_cast<unsigned char>(expected[i]))
                << size << ": byte " << i;
    }
}

}  // namespace
