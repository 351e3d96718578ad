// Random frames through every conversion routine and through Convert, at every SIMD level, compared byte
// for byte with the reference model. Sources are exact-size allocations (an over-read is caught by the
// address sanitizer); destinations sit between guard bytes and start canary-filled, so writes outside
// the frame and to the leftover column or row of odd sizes show up as differences from the model.
#include "video/CpuDispatch.h"
#include "video/tests/ConvertTestModel.h"

#include <tarn/VideoProcessor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Tarn;
namespace Model = ConvertModel;

using ConvertModel::Vp;

// Bytes of a planar 4:2:0 frame as the routines place its planes (both placements of the second plane).
std::size_t Planar(int w, int h)
{
    // The routines round the size of the first chroma plane in two ways, and the buffer has to
    // hold the larger. For 7x5 they give 35 / 4 = 8 and 3 * 5 / 2 = 7, so the second plane is
    // allowed to start at 43 and the frame takes 43 + 3 * 2 = 49 bytes.
    const std::size_t second = static_cast<std::size_t>(w) * h +
                               std::max<std::size_t>(static_cast<std::size_t>(w) * h / 4, (w / 2) * h / 2);
    return second + static_cast<std::size_t>(w / 2) * (h / 2);
}
std::size_t Packed(int w, int h, int bpp) { return static_cast<std::size_t>(w) * h * bpp; }

using Routine = std::function<int(const unsigned char*, unsigned char*, int, int)>;
using ModelFn = std::function<void(const unsigned char*, unsigned char*, int, int)>;

// Ties one conversion routine to its model and to the buffer sizes both work on. The test body is
// the same for every case, so a new routine needs just an entry in the table below.
struct Case {
    std::string name;
    unsigned int from, to;  // Convert's pair; 0 when Convert does not reach this form
    std::function<std::size_t(int, int)> srcBytes, dstBytes;
    // The returned int is the routine's status, and the test insists on 1. The model has no
    // status.
    Routine run;
    ModelFn model;
};

std::vector<Case> Cases()
{
    const auto planar = [](int w, int h) { return Planar(w, h); };
    const auto yuyv = [](int w, int h) { return Packed(w, h, 2); };
    const auto rgb24 = [](int w, int h) { return Packed(w, h, 3); };
    const auto rgb32 = [](int w, int h) { return Packed(w, h, 4); };
    std::vector<Case> cases;
    // The three routines that produce RGB24 are listed in both row orders. The bottom-up entries
    // get a source format of 0, which makes the test leave out the comparison through Convert.
    for (int bottomUp : {0, 1}) {
        const std::string suffix = bottomUp ? "BottomUp" : "";
        const unsigned int none = 0;
        // The lambdas copy bottomUp because they are called long after this loop variable is gone;
        // a capture by reference would dangle. The model's last argument says whether the first
        // chroma plane holds U, and it is false for YV12.
        cases.push_back({"Yv12ToRgb24" + suffix, bottomUp ? none : ColorSpaceYv12, ColorSpaceRgb24, planar, rgb24,
                         [=](auto s, auto d, int w, int h) { return Vp::ConvertYv12ToRgb24(s, d, w, h, bottomUp); },
                         [=](auto s, auto d, int w, int h) { Model::PlanarToRgb24(s, d, w, h, bottomUp, false); }});
        // I420 differs from the YV12 entry in the plane order alone, so the model is the same
        // function with its last argument true.
        cases.push_back({"I420ToRgb24" + suffix, bottomUp ? none : ColorSpaceI420, ColorSpaceRgb24, planar, rgb24,
                         [=](auto s, auto d, int w, int h) { return Vp::ConvertI420ToRgb24(s, d, w, h, bottomUp); },
                         [=](auto s, auto d, int w, int h) { Model::PlanarToRgb24(s, d, w, h, bottomUp, true); }});
        cases.push_back({"YuyvToRgb24" + suffix, bottomUp ? none : ColorSpaceYuyv, ColorSpaceRgb24, yuyv, rgb24,
                         [=](auto s, auto d, int w, int h) { return Vp::ConvertYuyvToRgb24(s, d, w, h, bottomUp); },
                         [=](auto s, auto d, int w, int h) { Model::YuyvToRgb24(s, d, w, h, bottomUp); }});
    }
    cases.push_back({"Yv12ToYuyv", ColorSpaceYv12, ColorSpaceYuyv, planar, yuyv, [](auto s, auto d, int w, int h) { return Vp::ConvertYv12ToYuyv(s, d, w, h); },
                     [](auto s, auto d, int w, int h) { Model::PlanarToYuyv(s, d, w, h, false); }});
    cases.push_back({"I420ToYuyv", ColorSpaceI420, ColorSpaceYuyv, planar, yuyv, [](auto s, auto d, int w, int h) { return Vp::ConvertI420ToYuyv(s, d, w, h); },
                     [](auto s, auto d, int w, int h) { Model::PlanarToYuyv(s, d, w, h, true); }});
    // The model already has the signature that the case stores, so it needs no wrapper.
    cases.push_back({"YuyvToYv12", ColorSpaceYuyv, ColorSpaceYv12, yuyv, planar, [](auto s, auto d, int w, int h) { return Vp::ConvertYuyvToYv12(s, d, w, h); },
                     Model::YuyvToYv12});
    cases.push_back({"Rgb24ToYuyv", ColorSpaceRgb24, ColorSpaceYuyv, rgb24, yuyv, [](auto s, auto d, int w, int h) { return Vp::ConvertRgb24ToYuyv(s, d, w, h); },
                     [](auto s, auto d, int w, int h) { Model::RgbToYuyv(s, d, w, h, 3, -1, -1); }});
    // A stride of -1 asks for packed rows on both sides. Other strides are exercised by the
    // ConvertStrides tests.
    cases.push_back({"Rgb32ToYuyv", ColorSpaceRgb32, ColorSpaceYuyv, rgb32, yuyv,
                     [](auto s, auto d, int w, int h) { return Vp::ConvertRgb32ToYuyv(s, d, w, h, -1, -1); },
                     [](auto s, auto d, int w, int h) { Model::RgbToYuyv(s, d, w, h, 4, -1, -1); }});
    // With no destination size given, the chroma planes follow directly after h rows of luma.
    cases.push_back(
        {"Rgb24ToYv12", ColorSpaceRgb24, ColorSpaceYv12, rgb24, planar,
         [](auto s, auto d, int w, int h) { return Vp::ConvertRgb24ToYv12(s, d, w, h, nullptr, nullptr, -1, -1); },
         [](auto s, auto d, int w, int h) { Model::RgbTo420(s, d, w, h, 3, false, nullptr, -1, -1); }});
    cases.push_back(
        {"Rgb24ToI420", ColorSpaceRgb24, ColorSpaceI420, rgb24, planar,
         [](auto s, auto d, int w, int h) { return Vp::ConvertRgb24ToI420(s, d, w, h, nullptr, nullptr, -1, -1); },
         [](auto s, auto d, int w, int h) { Model::RgbTo420(s, d, w, h, 3, true, nullptr, -1, -1); }});
    cases.push_back(
        {"Rgb32ToYv12", ColorSpaceRgb32, ColorSpaceYv12, rgb32, planar,
         [](auto s, auto d, int w, int h) { return Vp::ConvertRgb32ToYv12(s, d, w, h, nullptr, nullptr, -1, -1); },
         [](auto s, auto d, int w, int h) { Model::RgbTo420(s, d, w, h, 4, false, nullptr, -1, -1); }});
    cases.push_back({"Rgb24ToRgb32", ColorSpaceRgb24, ColorSpaceRgb32, rgb24, rgb32, [](auto s, auto d, int w, int h) { return Vp::ConvertRgb24ToRgb32(s, d, w, h); },
                     [](auto s, auto d, int w, int h) { Model::RgbToRgb(s, d, w, h, 3, 4); }});
    cases.push_back({"Rgb32ToRgb24", ColorSpaceRgb32, ColorSpaceRgb24, rgb32, rgb24, [](auto s, auto d, int w, int h) { return Vp::ConvertRgb32ToRgb24(s, d, w, h); },
                     [](auto s, auto d, int w, int h) { Model::RgbToRgb(s, d, w, h, 4, 3); }});
    return cases;
}

// The frame test loops over levels within one test, so it filters them here instead of skipping,
// which would abandon the remaining levels too.
std::vector<Cpu::Level> SupportedLevels()
{
    std::vector<Cpu::Level> levels;
    for (Cpu::Level l : {Cpu::Scalar, Cpu::Sse41, Cpu::Avx2})
        if (l <= Cpu::Supported())
            levels.push_back(l);
    return levels;
}

// Frame sizes: tiny, widths around the 16- and 32-pixel vector steps, odd sizes, and a full HD frame.
constexpr VideoRes Sizes[] = {{2, 2},   {6, 4},   {14, 2},  {18, 10}, {34, 6},  {62, 4},  {66, 8},
                              {98, 2},  {130, 6}, {1, 1},   {3, 3},   {7, 5},   {33, 9},  {65, 3},
                              {0, 4},   {4, 0},   {1920, 1080}};

// GoogleTest finds this overload by the argument's type and prints the routine's name. Without it
// the parameter would appear as a dump of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConvertFrames : public testing::TestWithParam<Case> {
protected:
    // The cap is global and would carry over into later tests. TearDown also runs after a failed
    // ASSERT has left the test body early, so the reset belongs here and not at the end of the
    // test.
    void TearDown() override { Cpu::SetCap(Cpu::Avx2); }
};

TEST_P(ConvertFrames, MatchTheModelByteForByte)
{
    const Case& c = GetParam();
    // Each size gets its own fixed seed, so the frames differ between sizes but repeat exactly
    // from run to run.
    std::uint32_t seed = 1;
    for (const VideoRes& res : Sizes) {
        const int w = res.Width;
        const int h = res.Height;
        // The 0x4 and 4x0 frames need no bytes, and an empty vector may return a null data
        // pointer. One byte keeps the pointer valid, so these sizes test an empty frame and not a
        // missing buffer.
        std::vector<unsigned char> src(std::max<std::size_t>(1, c.srcBytes(w, h)));
        std::mt19937 rng(seed++);
        for (auto& b : src)
            b = static_cast<unsigned char>(rng());
        // The model does not depend on the level, so its slow pass runs once per size and serves
        // every level below.
        Model::Guarded expected(c.dstBytes(w, h));
        // Rgb24ToRgb32 keeps the fourth byte, so the canary is expected there too.
        c.model(src.data(), expected.data(), w, h);
        for (Cpu::Level level : SupportedLevels()) {
            // The cap has to be set before the calls it governs, and it holds for both the direct
            // routine and Convert.
            Cpu::SetCap(level);
            const std::string where = c.name + " " + std::to_string(w) + "x" + std::to_string(h) + " at " +
                                      Cpu::Name(level);
            // A new canary-filled buffer for each level keeps the output of an earlier level from
            // hiding bytes that this one fails to write.
            Model::Guarded direct(c.dstBytes(w, h));
            ASSERT_EQ(c.run(src.data(), direct.data(), w, h), 1) << where;
            // The whole allocation is compared, guard zones included. Testing a plain bool keeps
            // the frame contents out of the message, which already names routine, size and level.
            EXPECT_TRUE(direct.all() == expected.all()) << where << ": routine differs from the model";
            // Convert has to give the same bytes as the direct call, which checks that the format
            // pair reaches the right routine with top-down, packed settings.
            if (c.from != 0) {
                Model::Guarded dispatched(c.dstBytes(w, h));
                ASSERT_EQ(VideoProcessor::Convert(src.data(), c.from, res, dispatched.data(), c.to), 1) << where;
                EXPECT_TRUE(dispatched.all() == expected.all()) << where << ": Convert differs from the model";
            }
        }
    }
}

// The case name becomes part of the test name, so it has to be unique and consist of letters and
// digits. The BottomUp suffix keeps the paired entries apart.
INSTANTIATE_TEST_SUITE_P(Routines, ConvertFrames, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Strides and destination heights of the routines that take them, against the model's strided form.
class ConvertStrides : public testing::TestWithParam<Cpu::Level> {
protected:
    void SetUp() override
    {
        // This check comes before the cap is touched, and the skip returns from SetUp at once.
        if (GetParam() > Cpu::Supported())
            GTEST_SKIP() << Cpu::Name(GetParam()) << " is not supported by this processor";
        Cpu::SetCap(GetParam());
    }
    void TearDown() override { Cpu::SetCap(Cpu::Avx2); }
};

TEST_P(ConvertStrides, Rgb32ToYuyvWithStridesMatchesTheModel)
{
    struct S {
        // The pads are extra bytes beyond the packed row. For the first case the strides are 4 *
        // 38 + 12 = 164 and 2 * 38 + 6 = 82.
        int w, h, srcPad, dstPad;
        bool negative;
    };
    for (const S& s : {S{38, 6, 12, 6, false}, S{38, 6, 0, 0, true}, S{70, 5, 4, 10, true}, S{2, 2, 0, 0, false}}) {
        const std::ptrdiff_t srcStride = 4 * s.w + s.srcPad;
        const std::ptrdiff_t dstStride = 2 * s.w + s.dstPad;
        // The padding of the last row is allocated as well, because with a negative stride that
        // row is where reading begins.
        std::vector<unsigned char> src(srcStride * s.h);
        std::mt19937 rng(s.w * 131 + s.h);
        for (auto& b : src)
            b = static_cast<unsigned char>(rng());
        Model::Guarded expected(dstStride * s.h), actual(dstStride * s.h);
        // A negative stride starts at the last row and walks towards lower addresses.
        const std::ptrdiff_t srcStart = s.negative ? srcStride * (s.h - 1) : 0;
        // Source and destination are both walked backwards, so the picture is not flipped. For the
        // 70x5 case the destination starts at 150 * 4 = 600 and its first converted row lands in
        // the last row of the buffer.
        const std::ptrdiff_t dstStart = s.negative ? dstStride * (s.h - 1) : 0;
        const int ss = static_cast<int>(s.negative ? -srcStride : srcStride);
        const int ds = static_cast<int>(s.negative ? -dstStride : dstStride);
        Model::RgbToYuyv(src.data() + srcStart, expected.data() + dstStart, s.w, s.h, 4, ss, ds);
        ASSERT_EQ(Vp::ConvertRgb32ToYuyv(src.data() + srcStart, actual.data() + dstStart, s.w, s.h, ss, ds), 1);
        EXPECT_TRUE(actual.all() == expected.all()) << s.w << "x" << s.h << " strides " << ss << ", " << ds;
    }
}

TEST_P(ConvertStrides, Rgb420WithStridesAndPlaneHeightMatchesTheModel)
{
    struct S {
        // Unlike srcPad, dstStride is the full distance between luma rows. The chroma rows lie
        // half of it apart, rounded down.
        int w, h, srcPad, dstStride, planeHeight;  // planeHeight 0: no dstSize
        bool negativeSrc;
    };
    // The cases mix tight and padded rows, plane heights above the picture height, and odd values.
    // With stride 41 and plane height 11, the chroma starts at 451 and each plane has 5 rows of 20
    // bytes.
    const S cases[] = {{40, 8, 0, 48, 0, false},  {40, 8, 8, 40, 16, false}, {40, 8, 0, 41, 11, true},
                       {34, 6, 4, 34, 480, false}, {30, 7, 3, 64, 9, true}};
    using Fn = int (*)(const unsigned char*, unsigned char*, int, int, const tagSIZE*, const tagSIZE*, int, int);
    // The three routines share one signature, so a function pointer is enough; pixel size and
    // plane order are what the model needs to know about each.
    struct R {
        const char* name;
        Fn fn;
        int bpp;
        bool firstIsU;
    };
    const R routines[] = {{"Rgb24ToYv12", Vp::ConvertRgb24ToYv12, 3, false},
                          {"Rgb24ToI420", Vp::ConvertRgb24ToI420, 3, true},
                          {"Rgb32ToYv12", Vp::ConvertRgb32ToYv12, 4, false}};
    for (const R& r : routines)
        for (const S& s : cases) {
            const std::ptrdiff_t srcStride = r.bpp * s.w + s.srcPad;
            std::vector<unsigned char> src(srcStride * s.h);
            std::mt19937 rng(s.w + 7 * s.h + r.bpp);
            for (auto& b : src)
                b = static_cast<unsigned char>(rng());
            const int planeHeight = s.planeHeight != 0 ? s.planeHeight : s.h;
            // This follows the plane layout the model writes: for stride 41 and height 11 it is
            // 451 + 2 * 5 * 20 = 651 bytes. Rows between the picture and the plane height stay
            // canary-filled in both buffers.
            const std::size_t bytes = static_cast<std::size_t>(s.dstStride) * planeHeight +
                                      2 * static_cast<std::size_t>(planeHeight / 2) * (s.dstStride / 2);
            Model::Guarded expected(bytes), actual(bytes);
            // The model reads just the height of this size. The absurd width makes a routine that
            // used it put its output somewhere else and fail the comparison.
            const tagSIZE size{12345, s.planeHeight};
            const tagSIZE* dstSize = s.planeHeight != 0 ? &size : nullptr;
            const unsigned char* start = src.data() + (s.negativeSrc ? srcStride * (s.h - 1) : 0);
            const int ss = static_cast<int>(s.negativeSrc ? -srcStride : srcStride);
            Model::RgbTo420(start, expected.data(), s.w, s.h, r.bpp, r.firstIsU, dstSize, ss, s.dstStride);
            // The source size has no counterpart in the model, so these values must not influence
            // the result.
            const tagSIZE unread{-1, -1};
            ASSERT_EQ(r.fn(start, actual.data(), s.w, s.h, &unread, dstSize, ss, s.dstStride), 1);
            EXPECT_TRUE(actual.all() == expected.all())
                << r.name << " " << s.w << "x" << s.h << " src stride " << ss << " dst stride " << s.dstStride
                << " plane height " << planeHeight;
        }
}

INSTANTIATE_TEST_SUITE_P(Levels, ConvertStrides, testing::Values(Cpu::Scalar, Cpu::Sse41, Cpu::Avx2),
                         [](const testing::TestParamInfo<Cpu::Level>& info) { return std::string(Cpu::Name(info.param)); });

}  // namespace
