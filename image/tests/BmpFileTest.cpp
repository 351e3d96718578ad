// BMP files: run-length compressed bitmaps (BI_RLE8, BI_RLE4) decode as the same pictures stored
// uncompressed, damaged streams are refused, and saved files carry the header Windows writes.
#include "CraftedFiles.h"
#include "ImageTestSupport.h"

#include <memory>

using namespace TarnTest;
namespace C = TarnTest::Crafted;

namespace {

// Checks BMP decoding and saving through the public image calls, using files written to a scratch
// directory. Load sends crafted bytes through LoadFromFile and CreateBitmapHandle and returns an
// empty frame when either fails, which the tests read as a refusal by its width of 0. Run-length
// pictures are judged by a second route: the same indices stored uncompressed and loaded the same
// way. The pictures come from a seeded generator or from the table in StreamCases. Crafted
// pictures count rows from the bottom and loaded frames from the top, so lookups that pair the two
// go through ShownRow.
class BmpFiles : public ScratchDir {
protected:
    // The picture of a file as the library loads it; empty when refused.
    RgbFrame Load(const std::string& name, const C::Bytes& file) {
        // Each call overwrites the file of that name, so callers may reuse one name for a whole
        // loop.
        WriteFile(Path(name), file);
        ImagePtr image(Tarn::CreateImage(Tarn::ImageFormatBmp));
        if (image->LoadFromFile(WPath(name)) != 1) return {};
        HBITMAP bitmap = image->CreateBitmapHandle();
        if (bitmap == nullptr) return {};
        RgbFrame frame = FrameOfBitmap(bitmap);
        // The handle belongs to the caller, so it is deleted once its pixels are copied into the
        // frame.
        DeleteObject(bitmap);
        return frame;
    }
};

// The pixels of a stored (bottom-up) row y as the picture shows them (top row first).
int ShownRow(const C::Indexed& p, int y) { return p.height - 1 - y; }

// Pictures for the encoder: long runs (split at 255, ending at the right edge), noise (absolute
// runs of every length and parity), and a mixture.
C::Indexed Picture(int width, int height, int colours, int kind, unsigned seed) {
    C::Indexed p{width, height, std::vector<int>(static_cast<std::size_t>(width) * height)};
    // The fixed seed gives the same picture on every run, so a failing width and kind can be
    // reproduced.
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        int value = static_cast<int>(random() % colours), left = 0;
        for (int x = 0; x < width; ++x) {
            switch (kind) {
                // One index fills the whole row, so the encoder has to split it: a width of 513
                // becomes runs of 255, 255 and 3, and a width of 256 leaves a single pixel after
                // the first run.
                case 0: p.At(x, y) = (y * 3) % colours; break;
                case 1: p.At(x, y) = static_cast<int>(random() % colours); break;
                default:
                    if (left-- <= 0) {
                        value = static_cast<int>(random() % colours);
                        // The drawn number counts the pixels still to follow, so a run lasts one
                        // longer: 2 gives three pixels, and the range is 1 to 9. That mixes runs
                        // long enough to encode with shorter ones that land in absolute runs.
                        left = static_cast<int>(random() % 9);
                    }
                    p.At(x, y) = value;
                    break;
            }
        }
    }
    return p;
}

// Encodes each generated picture, loads it beside its uncompressed twin and expects identical
// pixels.
TEST_F(BmpFiles, RunLengthEncodedPicturesDecodeAsUncompressed) {
    int checked = 0;
    for (const bool rle4 : {false, true}) {
        const int colours = rle4 ? 16 : 256;
        const C::Bytes palette = C::TestPalette(colours);
        // Odd widths leave half a byte over in RLE4 absolute runs and need padding; 255 is the
        // longest run one count byte can hold, and the larger widths go past it.
        for (const int width : {1, 2, 3, 4, 5, 7, 16, 31, 255, 256, 300, 513}) {
            for (int kind = 0; kind < 3; ++kind) {
                // Heights cycle through 1 to 5, for example 7 wide with kind 2 gives 1 + 9 % 5 =
                // 5, so single-row pictures occur as well.
                const int height = 1 + (width + kind) % 5;
                SCOPED_TRACE(std::string(rle4 ? "rle4 " : "rle8 ") + std::to_string(width) + "x" + std::to_string(height) +
                             " kind " + std::to_string(kind));
                const C::Indexed p = Picture(width, height, colours, kind, static_cast<unsigned>(width * 7 + kind));
                const RgbFrame expected = Load("plain.bmp", C::UncompressedBmp(p, rle4 ? 4 : 8, palette));
                // The compression code must agree with the depth: 2 goes with 4 bits and 1 with 8
                // bits.
                const RgbFrame decoded = Load("rle.bmp", C::BmpFile(width, height, rle4 ? 4 : 8, rle4 ? 2 : 1, palette,
                                                                    C::RleStream(C::RleEncode(p), rle4)));
                ASSERT_EQ(expected.width, width);
                // A refused file has width 0 and stops the test here, before Pixel reads from an
                // empty frame.
                ASSERT_EQ(decoded.width, width);
                ASSERT_EQ(decoded.height, height);
                EXPECT_EQ(decoded.bgr, expected.bgr);
                // And the colours are the palette's, row for row.
                const unsigned char* c = &palette[static_cast<std::size_t>(p.At(width - 1, 0)) * 3];
                // Stored row 0 is the bottom one, so it is shown last. Checking against the
                // palette catches an error that both decodes share, such as swapped channels or
                // flipped rows, which comparing them with each other would miss.
                const unsigned char* shown = decoded.Pixel(width - 1, ShownRow(p, 0));
                EXPECT_TRUE(shown[0] == c[0] && shown[1] == c[1] && shown[2] == c[2]);
                ++checked;
            }
        }
    }
    // Two depths, twelve widths and three kinds make 72; the count shows that no combination was
    // passed over.
    EXPECT_EQ(checked, 72);
}

// A hand-written stream with the picture size it is declared for; the same operations are encoded
// as RLE8 and as RLE4.
struct StreamCase {
    // Shown in failure traces, and "nothing-drawn" is also matched by its text, so that name must
    // stay as it is.
    const char* name;
    int width, height;
    std::vector<C::RleOp> ops8;  // indices below 16, so the same stream serves RLE4 too
    // Selects the test that uses the case: true must decode as Paint draws it, false must be
    // refused.
    bool valid;
};

// The first entry must stay valid, because the refusal test damages its header and expects that
// change alone to cause the failure.
std::vector<StreamCase> StreamCases() {
    using namespace C;
    // Several cases come in pairs around a limit. In a width of 6, a delta from x = 2 by 4 stops
    // exactly at the edge and is valid; in a width of 4, a delta from 2 by 3 reaches 5 and is not.
    // Likewise an end of line may step below the last row if the bitmap ends there, but a run
    // drawn there is damage.
    return {
        {"every-escape", 7, 4,
         {Run(3, 1), Absolute({2, 3, 4, 5}), EndOfLine(), Run(2, 6), Delta(3, 1), Run(2, 7), EndOfLine(), Delta(4, 0),
          Absolute({8, 9, 10}), EndOfBitmap()},
         true},
        {"odd-absolute-runs", 9, 2,
         {Absolute({1, 2, 3}), Absolute({4, 5, 6, 7, 8}), Run(1, 9), EndOfLine(), Absolute({10, 11, 12, 13, 14, 15, 1}),
          Run(1, 2), Run(1, 3), EndOfBitmap()},
         true},
        {"odd-runs", 8, 2, {Run(1, 3), Run(3, 4), Run(3, 5), Run(1, 6), EndOfLine(), Run(5, 7), Run(3, 8), EndOfBitmap()},
         true},
        {"two-index-runs", 9, 1, {Run(5, 1, 2), Run(4, 3, 4), EndOfBitmap()}, true},
        {"runs-at-the-right-edge", 6, 3,
         {Run(6, 1), EndOfLine(), Run(2, 2), Absolute({3, 4, 5, 6}), EndOfLine(), Absolute({7, 8, 9}), Run(3, 10),
          EndOfLine(), EndOfBitmap()},
         true},
        {"delta-across-rows", 6, 5, {Run(2, 1), Delta(3, 3), Run(1, 2), EndOfLine(), Run(6, 3), EndOfBitmap()}, true},
        {"delta-to-the-right-edge", 6, 2, {Run(2, 1), Delta(4, 0), EndOfLine(), Run(6, 2), EndOfBitmap()}, true},
        {"early-end-of-line", 6, 3, {Run(2, 1), EndOfLine(), EndOfLine(), Absolute({2, 3, 4}), EndOfBitmap()}, true},
        {"early-end-of-bitmap", 6, 3, {Run(6, 4), EndOfLine(), Run(1, 5), EndOfBitmap()}, true},
        {"nothing-drawn", 3, 2, {EndOfBitmap()}, true},
        // Damaged streams.
        {"no-end-of-bitmap", 4, 2, {Run(4, 1), EndOfLine(), Run(4, 2)}, false},
        {"cut-in-escape", 4, 1, {Run(4, 1), Raw({0})}, false},
        {"cut-in-delta", 4, 2, {Run(1, 1), Raw({0, 2, 1})}, false},
        {"cut-in-absolute-run", 8, 1, {Raw({0, 6, 1, 2})}, false},
        {"run-past-the-right-edge", 4, 2, {Run(5, 1), EndOfBitmap()}, false},
        {"run-after-the-right-edge", 4, 2, {Run(4, 1), Run(1, 2), EndOfBitmap()}, false},
        {"absolute-past-the-right-edge", 4, 2, {Run(2, 1), Absolute({2, 3, 4}), EndOfBitmap()}, false},
        {"delta-past-the-right-edge", 4, 2, {Run(2, 1), Delta(3, 0), EndOfBitmap()}, false},
        {"delta-past-the-last-row", 4, 2, {Run(2, 1), Delta(0, 2), EndOfBitmap()}, false},
        {"run-past-the-last-row", 4, 1, {Run(4, 1), EndOfLine(), Run(1, 2), EndOfBitmap()}, false},
    };
}

C::Bytes RleFile(const StreamCase& c, bool rle4, const C::Bytes& palette) {
    return C::BmpFile(c.width, c.height, rle4 ? 4 : 8, rle4 ? 2 : 1, palette, C::RleStream(c.ops8, rle4));
}

// The pixels a stream draws are those of the same picture stored uncompressed.
TEST_F(BmpFiles, EscapesDrawWhatTheStreamSays) {
    for (const bool rle4 : {false, true}) {
        // Sixteen entries are enough at 8 bits too, so the RLE8 files carry a colour table shorter
        // than 256.
        const C::Bytes palette = C::TestPalette(16);
        for (const StreamCase& c : StreamCases()) {
            // Paint does no range checks, so only streams that stay inside the picture may be
            // given to it.
            if (!c.valid) continue;
            SCOPED_TRACE(std::string(rle4 ? "rle4 " : "rle8 ") + c.name);
            const C::Indexed painted = C::Paint(c.width, c.height, c.ops8, rle4);
            const RgbFrame expected = Load("plain.bmp", C::UncompressedBmp(painted, rle4 ? 4 : 8, palette));
            const RgbFrame decoded = Load("rle.bmp", RleFile(c, rle4, palette));
            ASSERT_EQ(decoded.width, c.width);
            ASSERT_EQ(decoded.height, c.height);
            int drawn = 0;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    // Skipped pixels became index 0 in the uncompressed file, which says nothing
                    // about how they should decode, so they are left out here.
                    if (painted.At(x, y) < 0) continue;
                    const int row = ShownRow(painted, y);
                    EXPECT_TRUE(std::equal(decoded.Pixel(x, row), decoded.Pixel(x, row) + 3, expected.Pixel(x, row)))
                        << x << "," << y;
                    ++drawn;
                }
            }
            // Guards against a loop that compares nothing: only the case meant to be blank may
            // draw no pixel.
            EXPECT_EQ(drawn == 0, std::string(c.name) == "nothing-drawn");
        }
    }
}

// Pixels the stream skips are transparent black: shown over white they are white, and a saved
// BMP keeps them with alpha 0 while drawn pixels keep alpha 255. A picture without skipped
// pixels stays opaque (saved as 24 bits).
TEST_F(BmpFiles, SkippedPixelsAreTransparent) {
#if defined(_WIN32)
    GTEST_SKIP() << "what the system's decoder leaves in skipped pixels is its own";
#endif
    const C::Bytes palette = C::TestPalette(16);
    for (const bool rle4 : {false, true}) {
        for (const StreamCase& c : StreamCases()) {
            if (!c.valid) continue;
            SCOPED_TRACE(std::string(rle4 ? "rle4 " : "rle8 ") + c.name);
            const C::Indexed painted = C::Paint(c.width, c.height, c.ops8, rle4);
            // One skipped pixel is enough to make the whole saved file 32-bit. In "every-escape"
            // 14 of the 28 pixels are skipped; in "odd-runs" none are.
            const bool skips = std::count(painted.index.begin(), painted.index.end(), -1) > 0;
            WriteFile(Path("rle.bmp"), RleFile(c, rle4, palette));
            ImagePtr image(Tarn::CreateImage(Tarn::ImageFormatBmp));
            ASSERT_EQ(image->LoadFromFile(WPath("rle.bmp")), 1);
            // SaveToFile refuses a path that already exists, so without this every pass after the
            // first would fail.
            std::remove(Path("saved.bmp").c_str());
            ASSERT_EQ(image->SaveToFile(WPath("saved.bmp")), Tarn::ResultSucceeded);
            const Bytes saved = ReadFile(Path("saved.bmp"));
            // 54 is the 14-byte file header plus the 40-byte info header; the pixels start there,
            // and the depth field lies at 14 + 14 = 28.
            ASSERT_GE(saved.size(), 54u);
            ASSERT_EQ(Le16(saved, 28), skips ? 32 : 24);
            const RgbFrame shown = Load("rle.bmp", RleFile(c, rle4, palette));
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const bool skipped = painted.At(x, y) < 0;
                    if (skipped) {
                        const unsigned char* p = shown.Pixel(x, ShownRow(painted, y));
                        // Palette components stay below 240, so white can only come from the
                        // background showing through.
                        EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << x << "," << y;
                    }
                    if (skips) {  // the saved file is bottom-up too: row y of both is the same
                        // Rows of 4-byte pixels need no padding. At width 7, the pixel x = 2, y =
                        // 1 starts at 54 + 9 * 4 = 90, with its alpha at 93.
                        const std::size_t at = 54 + (static_cast<std::size_t>(y) * c.width + x) * 4;
                        EXPECT_EQ(saved[at + 3], skipped ? 0 : 255) << x << "," << y;
                        if (skipped) {
                            EXPECT_EQ(saved[at] | saved[at + 1] | saved[at + 2], 0);
                        }
                    }
                }
            }
        }
    }
}

// Expects an empty frame for each invalid stream, then for two header changes made to a stream
// that is valid otherwise.
TEST_F(BmpFiles, DamagedRunLengthStreamsAreRefused) {
#if defined(_WIN32)
    GTEST_SKIP() << "which damaged streams the system's decoder refuses is its own";
#endif
    const C::Bytes palette = C::TestPalette(16);
    for (const bool rle4 : {false, true}) {
        for (const StreamCase& c : StreamCases()) {
            if (c.valid) continue;
            SCOPED_TRACE(std::string(rle4 ? "rle4 " : "rle8 ") + c.name);
            EXPECT_EQ(Load("rle.bmp", RleFile(c, rle4, palette)).width, 0);
        }
        // The depth must be the compression's, and a run-length bitmap is never top-down.
        const StreamCase valid = StreamCases()[0];
        C::Bytes wrongDepth = RleFile(valid, rle4, palette);
        // Changes only the low byte of the depth, leaving compression and data alone, so an RLE4
        // stream now claims 8 bits and an RLE8 stream claims 4.
        wrongDepth[28] = rle4 ? 8 : 4;
        EXPECT_EQ(Load("rle.bmp", wrongDepth).width, 0);
        C::Bytes topDown = RleFile(valid, rle4, palette);
        const std::uint32_t negative = static_cast<std::uint32_t>(-valid.height);
        // Writes the negated height in little-endian order over the field at offset 22: 4 becomes
        // the bytes FC FF FF FF.
        for (int i = 0; i < 4; ++i) topDown[22 + i] = static_cast<unsigned char>(negative >> (8 * i));
        EXPECT_EQ(Load("rle.bmp", topDown).width, 0);
    }
}

// SaveToFile writes the header the Windows encoder writes: 24-bit bottom-up rows for an opaque
// picture, 96 dpi (3780 pixels per metre) in both resolution fields.
TEST_F(BmpFiles, SavedHeaderIsTheWindowsEncoders) {
    const RgbFrame frame = Gradient(5, 3);
    ImagePtr image(Tarn::CreateImage(Tarn::ImageFormatBmp));
    ASSERT_EQ(image->LoadFromRawFrame(frame.bgr.data(), frame.bgr.size(), RawDesc(5, 3, Tarn::ColorSpaceRgb24)), 1);
    ASSERT_EQ(image->SaveToFile(WPath("saved.bmp")), Tarn::ResultSucceeded);
    const Bytes saved = ReadFile(Path("saved.bmp"));
    const std::size_t stride = 16;  // 5 x 3 bytes padded to 4
    // Three rows of 16 bytes after the headers give 102 bytes, with nothing following them.
    ASSERT_EQ(saved.size(), 54 + stride * 3);
    C::Bytes expected{'B', 'M'};
    C::Le32(expected, static_cast<std::uint32_t>(54 + stride * 3));
    C::Le32(expected, 0);
    C::Le32(expected, 54);
    C::Le32(expected, 40);
    C::Le32(expected, 5);
    // The height is positive, meaning bottom-up, although the raw-frame loader builds its picture
    // top-down with a negative one.
    C::Le32(expected, 3);
    C::Le16(expected, 1);
    C::Le16(expected, 24);
    C::Le32(expected, 0);
    // The image size counts the row padding: 48 bytes, not the 45 of the packed frame.
    C::Le32(expected, static_cast<std::uint32_t>(stride * 3));
    // 96 dots per inch divided by 0.0254 metres is about 3779.5, rounded up.
    C::Le32(expected, 3780);
    C::Le32(expected, 3780);
    C::Le32(expected, 0);
    C::Le32(expected, 0);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 54), expected);
    // The bottom row comes first.
    EXPECT_TRUE(std::equal(saved.begin() + 54, saved.begin() + 54 + 15, frame.bgr.begin() + 2 * 15));
}

}  // namespace
