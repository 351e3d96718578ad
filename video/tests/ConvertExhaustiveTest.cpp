// Every (Y, U, V) and every (R, G, B) triple through the row kernels of every SIMD level, compared with
// the colour equations of the reference model. Rows are built so that one kernel call covers 256 values
// of one component while the other two stay fixed.
#include "video/ColorRows.h"
#include "video/CpuDispatch.h"
#include "video/tests/ConvertTestModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

using Tarn::Cpu::Level;
namespace Model = ConvertModel;

// Each test runs once per CPU level and fetches its kernel table straight from the parameter, so
// no global level cap is involved and the table under test is the one named in the test's title.
class ColorKernels : public testing::TestWithParam<Level> {
protected:
    void SetUp() override
    {
        // Levels compare as ordered values. A skip in SetUp keeps the test body from running,
        // which matters because executing instructions the processor lacks would end the whole
        // test program.
        if (GetParam() > Tarn::Cpu::Supported())
            GTEST_SKIP() << "level " << Tarn::Cpu::Name(GetParam()) << " is not supported by this processor";
    }
    const Tarn::ColorRows::Kernels& Kernels() const { return Tarn::ColorRows::For(GetParam()); }
};

std::string Triple(const char* name, int a, int b, int c)
{
    return std::string(name) + " (" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + ")";
}

// Collects mismatches, keeping the first few for the failure message.
struct Mismatches {
    long long count = 0;
    std::ostringstream first;
    void Add(const std::string& what, int expected, int actual)
    {
        // The old count is compared, so the first eight mismatches are written out while the count
        // keeps growing. A kernel that is wrong everywhere thus still gives a short message and an
        // exact total.
        if (count++ < 8)
            first << "  " << what << ": expected " << expected << ", got " << actual << "\n";
    }
};

TEST_P(ColorKernels, EveryYuvTripleGivesTheEquationsBytes)
{
    const auto& k = Kernels();
    // The second luma row runs backwards: each output row must come from its own luma row.
    std::array<std::uint8_t, 256> y{}, y2{};
    std::array<std::uint8_t, 128> u{}, v{};
    std::array<std::uint8_t, 512> yuyv{};
    std::array<std::uint8_t, 768> planarOut{}, planarOut2{}, packedOut{};
    for (int i = 0; i < 256; ++i) {
        y[i] = static_cast<std::uint8_t>(i);
        y2[i] = static_cast<std::uint8_t>(255 - i);
    }
    Mismatches bad;
    for (int U = 0; U < 256; ++U)
        for (int V = 0; V < 256; ++V) {
            u.fill(static_cast<std::uint8_t>(U));
            v.fill(static_cast<std::uint8_t>(V));
            for (int j = 0; j < 128; ++j) {
                yuyv[4 * j] = y[2 * j];
                yuyv[4 * j + 1] = static_cast<std::uint8_t>(U);
                yuyv[4 * j + 2] = y[2 * j + 1];
                yuyv[4 * j + 3] = static_cast<std::uint8_t>(V);
            }
            k.Yuv420ToRgb24(y.data(), y2.data(), u.data(), v.data(), planarOut.data(), planarOut2.data(), 128);
            k.YuyvToRgb24(yuyv.data(), packedOut.data(), 128);
            for (int Y = 0; Y < 256; ++Y) {
                unsigned char expected[3];
                Model::YuvToBgr(Y, U, V, expected);
                const int at2 = 255 - Y;  // where the second row holds Y
                for (int c = 0; c < 3; ++c) {
                    if (planarOut[3 * Y + c] != expected[c])
                        bad.Add("4:2:0 row, " + Triple("YUV", Y, U, V) + " byte " + "BGR"[c], expected[c],
                                planarOut[3 * Y + c]);
                    if (planarOut2[3 * at2 + c] != expected[c])
                        bad.Add("4:2:0 second row, " + Triple("YUV", Y, U, V) + " byte " + "BGR"[c], expected[c],
                                planarOut2[3 * at2 + c]);
                    if (packedOut[3 * Y + c] != expected[c])
                        bad.Add("YUYV row, " + Triple("YUV", Y, U, V) + " byte " + "BGR"[c], expected[c],
                                packedOut[3 * Y + c]);
                }
            }
        }
    EXPECT_EQ(bad.count, 0) << bad.first.str();
}

// A 2x2 block for the 4:2:0 kernels around the triple (t0, t1, t2): four different pixels whose
// integer average is the triple, while the average of either row alone is not (B), the average
// rounded instead of truncated is not (G), and the average of the two row averages is not (R).
// Values near the ends of the range stay as they are.
void Block(const int (&t)[3], std::uint8_t (&px)[4][3])
{
    static const int kOffset[3][4] = {{3, 2, -3, -1}, {1, -2, 2, 1}, {1, 0, -1, 0}};  // 0,0 0,1 1,0 1,1
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i)
            px[i][c] = static_cast<std::uint8_t>(t[c] < 3 || t[c] > 252 ? t[c] : t[c] + kOffset[c][i]);
}

TEST_P(ColorKernels, EveryRgbTripleGivesTheEquationsBytes)
{
    const auto& k = Kernels();
    // YUYV: pair b holds two copies of the pixel (b, G, R): its averages are the pixel itself.
    std::array<std::uint8_t, 512 * 3> rgb24{};
    std::array<std::uint8_t, 512 * 4> rgb32{};
    std::array<std::uint8_t, 1024> yuyv24{}, yuyv32{};
    // 4:2:0: pair b of the two rows is the block around (b, G, R).
    std::array<std::uint8_t, 512 * 3> top24{}, bottom24{};
    std::array<std::uint8_t, 512 * 4> top32{}, bottom32{};
    std::array<std::uint8_t, 512> y0{}, y1{};
    std::array<std::uint8_t, 256> u{}, v{};
    Mismatches bad;
    for (int G = 0; G < 256; ++G)
        for (int R = 0; R < 256; ++R) {
            for (int p = 0; p < 512; ++p) {
                const std::uint8_t px[4] = {static_cast<std::uint8_t>(p / 2), static_cast<std::uint8_t>(G),
                                            static_cast<std::uint8_t>(R), static_cast<std::uint8_t>(p * 7 + R)};
                std::memcpy(&rgb24[3 * p], px, 3);
                std::memcpy(&rgb32[4 * p], px, 4);
            }
            for (int B = 0; B < 256; ++B) {
                std::uint8_t block[4][3];
                Block({B, G, R}, block);
                for (int i = 0; i < 2; ++i) {
                    std::memcpy(&top24[3 * (2 * B + i)], block[i], 3);
                    std::memcpy(&bottom24[3 * (2 * B + i)], block[2 + i], 3);
                    std::memcpy(&top32[4 * (2 * B + i)], block[i], 3);
                    std::memcpy(&bottom32[4 * (2 * B + i)], block[2 + i], 3);
                    top32[4 * (2 * B + i) + 3] = static_cast<std::uint8_t>(B * 5 + i);
                    bottom32[4 * (2 * B + i) + 3] = static_cast<std::uint8_t>(G + i);
                }
            }
            k.Rgb24ToYuyv(rgb24.data(), yuyv24.data(), 256);
            k.Rgb32ToYuyv(rgb32.data(), yuyv32.data(), 256);
            for (int bpp : {3, 4}) {
                if (bpp == 3)
                    k.Rgb24To420(top24.data(), bottom24.data(), y0.data(), y1.data(), u.data(), v.data(), 256);
                else
                    k.Rgb32To420(top32.data(), bottom32.data(), y0.data(), y1.data(), u.data(), v.data(), 256);
                const std::string kind = bpp == 3 ? "RGB24" : "RGB32";
                const std::uint8_t* yuyv = bpp == 3 ? yuyv24.data() : yuyv32.data();
                for (int B = 0; B < 256; ++B) {
                    const int luma = Model::Luma(B, G, R);
                    const int cb = Model::Cb(B, G, R);
                    const int cr = Model::Cr(B, G, R);
                    std::uint8_t block[4][3];
                    Block({B, G, R}, block);
                    int sum[3] = {0, 0, 0};
                    for (const auto& px : block)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += px[c];
                    const auto blockLuma = [&](int i) { return Model::Luma(block[i][0], block[i][1], block[i][2]); };
                    const int got[10] = {yuyv[4 * B], yuyv[4 * B + 2], yuyv[4 * B + 1], yuyv[4 * B + 3],
                                         y0[2 * B],   y0[2 * B + 1],   y1[2 * B],       y1[2 * B + 1],
                                         u[B],        v[B]};
                    const int want[10] = {luma,
                                          luma,
                                          cb,
                                          cr,
                                          blockLuma(0),
                                          blockLuma(1),
                                          blockLuma(2),
                                          blockLuma(3),
                                          Model::Cb(sum[0] / 4, sum[1] / 4, sum[2] / 4),
                                          Model::Cr(sum[0] / 4, sum[1] / 4, sum[2] / 4)};
                    static const char* const names[10] = {"YUYV Y0",    "YUYV Y1",    "YUYV U",     "YUYV V",
                                                          "4:2:0 Y 0,0", "4:2:0 Y 0,1", "4:2:0 Y 1,0", "4:2:0 Y 1,1",
                                                          "4:2:0 U",    "4:2:0 V"};
                    for (int i = 0; i < 10; ++i)
                        if (got[i] != want[i])
                            bad.Add(kind + " " + names[i] + ", " + Triple("BGR", B, G, R), want[i], got[i]);
                }
            }
        }
    EXPECT_EQ(bad.count, 0) << bad.first.str();
}

// The model itself, pinned to hand-worked values, so that the comparisons above stand on firm ground.
TEST(ColorModel, HandWorkedValues)
{
    struct Yuv {
        int Y, U, V, B, G, R;
    };
    // For Y = 235 the sum is 219 * 1.164 = 254.916, which truncates to 254 rather than rounding to
    // 255. For Y = 255 it is 278.196, which clamps to 255.
    for (const Yuv& c : {Yuv{16, 128, 128, 0, 0, 0}, Yuv{235, 128, 128, 254, 254, 254}, Yuv{255, 128, 128, 255, 255, 255},
                         Yuv{81, 90, 239, 0, 0, 252}}) {
        unsigned char out[3];
        Model::YuvToBgr(c.Y, c.U, c.V, out);
        EXPECT_EQ(out[0], c.B) << c.Y << "," << c.U << "," << c.V;
        EXPECT_EQ(out[1], c.G) << c.Y << "," << c.U << "," << c.V;
        EXPECT_EQ(out[2], c.R) << c.Y << "," << c.U << "," << c.V;
    }
    struct Rgb {
        int B, G, R, Y, U, V;
    };
    // Mid grey gives 0.859 * 128 + 16 = 125.952, hence 125. Pure red gives a luma of 81.535 and a
    // Cb of 128 - 37.74 = 90.26, hence 81 and 90.
    for (const Rgb& c : {Rgb{255, 255, 255, 235, 128, 128}, Rgb{0, 0, 0, 16, 128, 128}, Rgb{128, 128, 128, 125, 128, 128},
                         Rgb{0, 0, 255, 81, 90, 239}, Rgb{0, 255, 0, 144, 53, 34}, Rgb{255, 0, 0, 40, 239, 109}}) {
        EXPECT_EQ(Model::Luma(c.B, c.G, c.R), c.Y) << c.B << "," << c.G << "," << c.R;
        EXPECT_EQ(Model::Cb(c.B, c.G, c.R), c.U) << c.B << "," << c.G << "," << c.R;
        EXPECT_EQ(Model::Cr(c.B, c.G, c.R), c.V) << c.B << "," << c.G << "," << c.R;
    }
}

// Unsupported levels are still listed and show up as skipped, so a run on an older processor
// reveals what was not covered.
INSTANTIATE_TEST_SUITE_P(Levels, ColorKernels, testing::Values(Tarn::Cpu::Scalar, Tarn::Cpu::Sse41, Tarn::Cpu::Avx2),
                         [](const testing::TestParamInfo<Level>& info) { return std::string(Tarn::Cpu::Name(info.param)); });

}  // namespace
