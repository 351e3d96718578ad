// Hand-worked frames, bad input, the dispatch table of Convert and the platform routine I420toYUY2.
#include "platform/ColorConv.h"
#include "video/CpuDispatch.h"
#include "video/tests/ConvertTestModel.h"

#include <tarn/VideoProcessor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace Tarn;
using Bytes = std::vector<unsigned char>;

using ConvertModel::Vp;

// Runs a body once per supported SIMD level.
template <typename F>
void AtEveryLevel(F body)
{
    // Levels the machine lacks are skipped, not failed: where SSE4.1 is the highest supported, the
    // body runs for Scalar and Sse41 only.
    for (Cpu::Level l : {Cpu::Scalar, Cpu::Sse41, Cpu::Avx2}) {
        if (l > Cpu::Supported())
            continue;
        // Convert takes no level argument, so the choice reaches it through this cap, which stays
        // in force after the body returns.
        Cpu::SetCap(l);
        SCOPED_TRACE(Cpu::Name(l));
        body();
    }
    // Lifts the cap so that later tests are not held at the last level tried. A failed ASSERT in
    // the body returns from the body alone, so this line is still reached.
    Cpu::SetCap(Cpu::Avx2);
}

// Convert is not told how large the destination is, so dstBytes must hold the whole output frame:
// 3 bytes per pixel for RGB24, 3 / 2 for the planar formats.
Bytes ConvertFrame(const Bytes& src, unsigned int from, VideoRes res, unsigned int to, std::size_t dstBytes, int* result)
{
    // The 0xA5 fill makes bytes that the conversion leaves alone visible to the caller's
    // comparison.
    Bytes dst(dstBytes, 0xA5);
    *result = VideoProcessor::Convert(src.data(), from, res, dst.data(), to);
    return dst;
}

TEST(ConvertCases, HandWorkedYuvToRgb)
{
    // Expected values follow the BT.601 equations with the fraction dropped. Y 235 gives 1.164 x
    // (235 - 16) = 254.9, hence 254 and not 255, while Y 255 gives about 278 and is clamped to
    // 255.
    AtEveryLevel([] {
        int ok = 0;
        // Pixel pairs (Y0, U, Y1, V): black and peak white, blue clamped from -1 and green truncated.
        EXPECT_EQ(ConvertFrame({16, 128, 235, 128}, ColorSpaceYuyv, {2, 1}, ColorSpaceRgb24, 6, &ok), (Bytes{0, 0, 0, 254, 254, 254}));
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(ConvertFrame({255, 128, 81, 128}, ColorSpaceYuyv, {2, 1}, ColorSpaceRgb24, 6, &ok),
                  (Bytes{255, 255, 255, 75, 75, 75}));
        // Red in B G R order. Luma contributes 75.7; V 239 adds 1.596 x 111 = 177.2 to red, giving
        // 252.8 and so 252. U 90 takes 2.018 x 38 = 76.7 from blue, which falls below zero and is
        // clamped.
        EXPECT_EQ(ConvertFrame({81, 90, 81, 239}, ColorSpaceYuyv, {2, 1}, ColorSpaceRgb24, 6, &ok), (Bytes{0, 0, 252, 0, 0, 252}));

        // A 2x2 YV12 frame: Y 16, 235 / 235, 16, then V, then U.
        const Bytes yv12{16, 235, 235, 16, 128, 128};
        const Bytes topDown{0, 0, 0, 254, 254, 254, 254, 254, 254, 0, 0, 0};
        EXPECT_EQ(ConvertFrame(yv12, ColorSpaceYv12, {2, 2}, ColorSpaceRgb24, 12, &ok), topDown);
        Bytes dst(12);
        // Called directly because Convert has no argument for the row order. With bottomUp set to
        // 1 the second source row (white, black) is written first, the reverse of topDown.
        ASSERT_EQ(Vp::ConvertYv12ToRgb24(yv12.data(), dst.data(), 2, 2, 1), 1);
        EXPECT_EQ(dst, (Bytes{254, 254, 254, 0, 0, 0, 0, 0, 0, 254, 254, 254}));

        // Which plane is U: V = 239, U = 90 makes red; swapped planes make something else.
        const Bytes red420{81, 81, 81, 81, 239, 90};
        EXPECT_EQ(ConvertFrame(red420, ColorSpaceYv12, {2, 2}, ColorSpaceRgb24, 12, &ok),
                  (Bytes{0, 0, 252, 0, 0, 252, 0, 0, 252, 0, 0, 252}));
        // The same red with the last two planes exchanged, since I420 stores U before V. The
        // expected pixels are therefore identical to the YV12 case.
        const Bytes red420i{81, 81, 81, 81, 90, 239};
        EXPECT_EQ(ConvertFrame(red420i, ColorSpaceI420, {2, 2}, ColorSpaceRgb24, 12, &ok),
                  (Bytes{0, 0, 252, 0, 0, 252, 0, 0, 252, 0, 0, 252}));
    });
}

TEST(ConvertCases, HandWorkedRgbToYuv)
{
    // The expected bytes are truncated, not rounded: grey 128 has luma 16 + 0.859 x 128 = 125.95
    // and must give 125. Chroma is computed from averaged pixels, so the solid colours come first
    // and the mixed blocks, where the averaging shows, follow.
    AtEveryLevel([] {
        int ok = 0;
        struct C {
            unsigned char b, g, r, y, u, v;
        };
        for (const C& c : {C{255, 255, 255, 235, 128, 128}, C{0, 0, 0, 16, 128, 128}, C{128, 128, 128, 125, 128, 128},
                           C{0, 0, 255, 81, 90, 239}, C{0, 255, 0, 144, 53, 34}, C{255, 0, 0, 40, 239, 109}}) {
            // Two equal pixels average to themselves, so the shared U and V must be exactly those
            // of the single colour.
            const Bytes pair{c.b, c.g, c.r, c.b, c.g, c.r};
            EXPECT_EQ(ConvertFrame(pair, ColorSpaceRgb24, {2, 1}, ColorSpaceYuyv, 4, &ok), (Bytes{c.y, c.u, c.y, c.v}));
            Bytes block;
            for (int i = 0; i < 4; ++i)
                block.insert(block.end(), {c.b, c.g, c.r, 0});
            // Four equal B G R X pixels form one 2x2 block: four luma bytes, then one V and one U,
            // six bytes in all. V precedes U here, unlike in the YUYV check above.
            EXPECT_EQ(ConvertFrame(block, ColorSpaceRgb32, {2, 2}, ColorSpaceYv12, 6, &ok), (Bytes{c.y, c.y, c.y, c.y, c.v, c.u}));
        }
        // Red and black: averages R 127, G 0, B 0.
        EXPECT_EQ(ConvertFrame({0, 0, 255, 0, 0, 0}, ColorSpaceRgb24, {2, 1}, ColorSpaceYuyv, 4, &ok), (Bytes{81, 109, 16, 183}));
        // A 2x2 block whose B bytes are 0, 0, 0, 3 averages to B 0 (3 / 4 truncated): black's chroma.
        EXPECT_EQ(ConvertFrame({0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0}, ColorSpaceRgb24, {2, 2}, ColorSpaceI420, 6, &ok),
                  (Bytes{16, 16, 16, 16, 128, 128}));
    });
}

TEST(ConvertCases, YuyvToYv12TakesChromaFromOddRows)
{
    Bytes yuyv;
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 2; ++j) {
            // Even rows carry chroma 0 and odd rows 255, so the source of the output chroma can be
            // read off: even rows would give 0, an average of both about 127.
            const unsigned char c = r % 2 ? 255 : 0;
            // Luma counts up in raster order, so each output luma byte equals its own index: row
            // 1, second pair, holds 6 and 7.
            yuyv.insert(yuyv.end(), {static_cast<unsigned char>(r * 4 + j * 2), c, static_cast<unsigned char>(r * 4 + j * 2 + 1), c});
        }
    int ok = 0;
    const Bytes out = ConvertFrame(yuyv, ColorSpaceYuyv, {4, 4}, ColorSpaceYv12, 24, &ok);
    EXPECT_EQ(ok, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], i);
    // Covers both 4-byte chroma planes together. U and V hold the same value here, so this checks
    // the row choice and not the plane order.
    for (int i = 16; i < 24; ++i)
        EXPECT_EQ(out[i], 255) << i;
}

TEST(ConvertCases, Rgb24ToRgb32KeepsTheFourthByte)
{
    // The converter writes three of every four bytes, so the 255s expected below come from this
    // fill. A caller that needs a defined fourth byte has to set it beforehand.
    Bytes dst(16, 0xFF);
    const Bytes src{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(VideoProcessor::Convert(src.data(), ColorSpaceRgb24, {2, 2}, dst.data(), ColorSpaceRgb32), 1);
    EXPECT_EQ(dst, (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
    Bytes back(12, 0);
    ASSERT_EQ(VideoProcessor::Convert(dst.data(), ColorSpaceRgb32, {2, 2}, back.data(), ColorSpaceRgb24), 1);
    EXPECT_EQ(back, src);
}

TEST(ConvertCases, PlaneHeightPlacesTheChromaPlanes)
{
    const int w = 8, h = 240, stride = 8;
    Bytes src(3 * w * h);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = (i % 3 == 2) ? 255 : 0;  // red
    // The destination planes are declared 480 rows high although the picture has only 240, so the
    // chroma offsets must come from this size and not from the picture height.
    const tagSIZE size{w, 480};
    Bytes dst(stride * 480 * 3 / 2, 0xA5);
    ASSERT_EQ(Vp::ConvertRgb24ToYv12(src.data(), dst.data(), w, h, nullptr, &size, -1, stride), 1);
    // Luma fills 240 x 8 = 1920 bytes; the remaining 1920 bytes of the plane must keep the fill.
    for (int i = 0; i < stride * 480; ++i)
        ASSERT_EQ(dst[i], i < stride * h ? 81 : 0xA5) << i;
    const int vAt = 480 * stride;
    // V starts at 480 x 8 = 3840. Its plane is 240 rows of 4 bytes, so U starts at 3840 + 960 =
    // 4800 and ends at 5760, the size of the buffer.
    const int uAt = vAt + 240 * (stride / 2);
    for (int i = 0; i < 240 * (stride / 2); ++i) {
        // A picture of 240 rows has 120 chroma rows, so only the first 480 of each plane's 960
        // bytes are written.
        ASSERT_EQ(dst[vAt + i], i < 120 * (stride / 2) ? 239 : 0xA5) << i;
        ASSERT_EQ(dst[uAt + i], i < 120 * (stride / 2) ? 90 : 0xA5) << i;
    }
}

// Every routine: null pointers fail without writing; empty and negative sizes succeed without writing.
TEST(ConvertBadInput, NullPointersAndEmptySizes)
{
    using Fn = int (*)(const unsigned char*, unsigned char*, int, int);
    // Routines with extra parameters are wrapped in lambdas without captures, which convert to the
    // common pointer type. The wrappers fix packed rows (-1) and no separate frame sizes.
    const Fn routines[] = {
        Vp::ConvertYv12ToYuyv,
        Vp::ConvertI420ToYuyv,
        [](const unsigned char* s, unsigned char* d, int w, int h) { return Vp::ConvertYv12ToRgb24(s, d, w, h, 0); },
        [](const unsigned char* s, unsigned char* d, int w, int h) { return Vp::ConvertI420ToRgb24(s, d, w, h, 1); },
        Vp::ConvertYuyvToYv12,
        [](const unsigned char* s, unsigned char* d, int w, int h) { return Vp::ConvertYuyvToRgb24(s, d, w, h, 1); },
        Vp::ConvertRgb24ToYuyv,
        [](const unsigned char* s, unsigned char* d, int w, int h) { return Vp::ConvertRgb32ToYuyv(s, d, w, h, -1, -1); },
        [](const unsigned char* s, unsigned char* d, int w, int h) {
            return Vp::ConvertRgb24ToYv12(s, d, w, h, nullptr, nullptr, -1, -1);
        },
        [](const unsigned char* s, unsigned char* d, int w, int h) {
            return Vp::ConvertRgb24ToI420(s, d, w, h, nullptr, nullptr, -1, -1);
        },
        [](const unsigned char* s, unsigned char* d, int w, int h) {
            return Vp::ConvertRgb32ToYv12(s, d, w, h, nullptr, nullptr, -1, -1);
        },
        Vp::ConvertRgb24ToRgb32,
        Vp::ConvertRgb32ToRgb24,
    };
    const Bytes src(256, 77);
    for (std::size_t i = 0; i < std::size(routines); ++i) {
        SCOPED_TRACE(i);
        Bytes dst(256, 0xA5);
        EXPECT_EQ(routines[i](nullptr, dst.data(), 4, 4), 0);
        EXPECT_EQ(routines[i](src.data(), nullptr, 4, 4), 0);
        // The extremes of int, too: no plane is placed for a frame without pixels.
        for (const auto& [w, h] : {std::pair{4, 0}, {0, 4}, {4, -2}, {-4, 2}, {-4, -4}, {0, 0}, {INT_MIN, INT_MAX},
                                   {-1, INT_MAX}, {INT_MAX, 0}, {INT_MAX, INT_MIN}, {0, INT_MAX}})
            EXPECT_EQ(routines[i](src.data(), dst.data(), w, h), 1) << w << "x" << h;
        // One comparison covers the null-source call and all the empty sizes, because they share
        // this buffer.
        EXPECT_EQ(dst, Bytes(256, 0xA5));
    }
    // A YUYV row whose length does not fit the platform routine's int fails before anything is read.
    Bytes dst(256, 0xA5);
    // The width is 2^30, so a row at 2 bytes per pixel takes 2^31 bytes, one more than INT_MAX.
    // The source has only 256 bytes, so the refusal must come before any access.
    EXPECT_EQ(Vp::ConvertI420ToYuyv(src.data(), dst.data(), INT_MAX / 2 + 1, 2), 0);
    EXPECT_EQ(dst, Bytes(256, 0xA5));
}

TEST(ConvertDispatch, ExactlyTheTablesPairs)
{
    // Pairs are ordered (from, to), and a listed pair does not imply its reverse: YUYV to YV12 is
    // accepted, YUYV to I420 is not. Equal codes are absent too, so Convert must refuse a plain
    // copy.
    const std::set<std::pair<unsigned int, unsigned int>> table = {
        {ColorSpaceI420, ColorSpaceYuyv},  {ColorSpaceI420, ColorSpaceRgb24},  {ColorSpaceYv12, ColorSpaceYuyv},
        {ColorSpaceYv12, ColorSpaceRgb24}, {ColorSpaceYuyv, ColorSpaceYv12},   {ColorSpaceYuyv, ColorSpaceRgb24},
        {ColorSpaceRgb24, ColorSpaceI420}, {ColorSpaceRgb24, ColorSpaceYv12},  {ColorSpaceRgb24, ColorSpaceYuyv},
        {ColorSpaceRgb24, ColorSpaceRgb32}, {ColorSpaceRgb32, ColorSpaceYv12}, {ColorSpaceRgb32, ColorSpaceYuyv},
        {ColorSpaceRgb32, ColorSpaceRgb24}};
    // Besides the eight named codes, the list tries 0, the values just below I420 and just above
    // RGB32, an unnamed family with a known layout, and all bits set.
    const unsigned int codes[] = {ColorSpaceI420,  ColorSpaceYv12,     ColorSpaceYuyv,  ColorSpaceYuv16,
                                  ColorSpaceRgb16, ColorSpaceRgb16Alt, ColorSpaceRgb24, ColorSpaceRgb32,
                                  0,               0x100001,           0x200006,        0x300004,
                                  0xFFFFFFFF};
    // 64 bytes hold a 4x4 frame at 4 bytes per pixel, the largest of the formats, so one buffer
    // size serves every pair.
    const Bytes src(4 * 4 * 4, 100);
    int accepted = 0;
    for (unsigned int from : codes)
        for (unsigned int to : codes) {
            Bytes dst(4 * 4 * 4, 0xA5);
            const int result = VideoProcessor::Convert(src.data(), from, {4, 4}, dst.data(), to);
            const bool listed = table.count({from, to}) != 0;
            EXPECT_EQ(result, listed ? 1 : 0) << std::hex << from << " -> " << to;
            if (listed) {
                ++accepted;
                EXPECT_NE(dst, Bytes(dst.size(), 0xA5)) << std::hex << from << " -> " << to;
            } else {
                EXPECT_EQ(dst, Bytes(dst.size(), 0xA5)) << std::hex << from << " -> " << to;
            }
        }
    // Counts the listed pairs the loops reached, whatever Convert returned, so a table entry whose
    // code is missing from codes would show up here.
    EXPECT_EQ(accepted, 13);

    // Null pointers fail before the codes are looked at.
    Bytes dst(64, 0xA5);
    // The pair is in the table and the size is valid, so a 0 can only come from the null pointer.
    EXPECT_EQ(VideoProcessor::Convert(nullptr, ColorSpaceRgb24, {4, 4}, dst.data(), ColorSpaceRgb32), 0);
    EXPECT_EQ(VideoProcessor::Convert(src.data(), ColorSpaceRgb24, {4, 4}, nullptr, ColorSpaceRgb32), 0);
    EXPECT_EQ(dst, Bytes(64, 0xA5));
}

// The sixteen-argument contract of the platform routine.
TEST(ColorConvI420toYUY2, ConvertsRectanglesAndRejectsBadArguments)
{
    // A 4x2 I420 frame: Y row 0 = 1 2 3 4, row 1 = 5 6 7 8, U = 10 11, V = 20 21.
    const Bytes i420{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 20, 21};
    Bytes dst(16, 0xA5);
    EXPECT_EQ(Platform::I420toYUY2(dst.data(), 4, 2, 8, 0, 0, 4, 2, i420.data(), 4, 2, 4, 0, 0, 4, 2), 0);
    EXPECT_EQ(dst, (Bytes{1, 10, 2, 20, 3, 11, 4, 21, 5, 10, 6, 20, 7, 11, 8, 21}));

    // A wider destination pitch leaves the row ends alone; the source rectangle at (2, 0).
    Bytes wide(2 * 10, 0xA5);
    EXPECT_EQ(Platform::I420toYUY2(wide.data(), 4, 2, 10, 0, 0, 2, 2, i420.data(), 4, 2, 4, 2, 0, 2, 2), 0);
    EXPECT_EQ(wide, (Bytes{3, 11, 4, 21, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 7, 11, 8, 21, 0xA5, 0xA5, 0xA5, 0xA5,
                           0xA5, 0xA5}));

    Bytes untouched(16, 0xA5);
    EXPECT_NE(Platform::I420toYUY2(nullptr, 4, 2, 8, 0, 0, 4, 2, i420.data(), 4, 2, 4, 0, 0, 4, 2), 0);
    EXPECT_NE(Platform::I420toYUY2(untouched.data(), 4, 2, 8, 0, 0, 4, 2, nullptr, 4, 2, 4, 0, 0, 4, 2), 0);
    EXPECT_NE(Platform::I420toYUY2(untouched.data(), 4, 2, 8, 0, 0, 4, 2, i420.data(), 4, 2, 4, 0, 0, 2, 2), 0);
    EXPECT_NE(Platform::I420toYUY2(untouched.data(), 4, 2, 8, 2, 0, 4, 2, i420.data(), 4, 2, 4, 0, 0, 4, 2), 0);
    EXPECT_NE(Platform::I420toYUY2(untouched.data(), 4, 2, 6, 0, 0, 4, 2, i420.data(), 4, 2, 4, 0, 0, 4, 2), 0);
    // Rectangle edges at odd rows or columns, of either frame (a 4x4 frame has room for them).
    const Bytes i420Tall(4 * 4 * 3 / 2, 7);
    EXPECT_NE(Platform::I420toYUY2(untouched.data(), 4, 2, 8, 0, 0, 2, 2, i420Tall.data(), 4, 4, 4, 0, 1, 2, 2), 0);
    EXPECT_NE(Platform::I420toYUY2(untouched.data(), 4, 2, 8, 0, 0, 2, 2, i420Tall.data(), 4, 4, 4, 1, 0, 2, 2), 0);
    EXPECT_NE(Platform::I420toYUY2(untouched.data(), 4, 2, 8, 1, 0, 2, 2, i420Tall.data(), 4, 4, 4, 0, 0, 2, 2), 0);
    Bytes tall(8 * 4, 0xA5);
    EXPECT_NE(Platform::I420toYUY2(tall.data(), 4, 4, 8, 0, 1, 2, 2, i420Tall.data(), 4, 4, 4, 0, 0, 2, 2), 0);
    EXPECT_EQ(tall, Bytes(8 * 4, 0xA5));
    EXPECT_EQ(untouched, Bytes(16, 0xA5));
    // An empty rectangle converts nothing and succeeds.
    EXPECT_EQ(Platform::I420toYUY2(untouched.data(), 0, 0, 0, 0, 0, 0, 0, i420.data(), 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(untouched, Bytes(16, 0xA5));
}

// TARN_CPU caps the level of a process (read on first use, so each case runs in a fresh process).
TEST(CpuDispatchDeathTest, EnvironmentVariableCapsTheLevel)
{
#if defined(TARN_TEST_LAUNCHER)
    // Under a user-mode emulator the re-executed child of the threadsafe style cannot start; forked
    // children read the variable afresh too, as long as this process has not read it (ctest runs
    // each case in a process of its own).
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    const std::pair<const char*, Cpu::Level> cases[] = {
        {"scalar", Cpu::Scalar}, {"sse41", Cpu::Sse41}, {"avx2", Cpu::Avx2}, {"other", Cpu::Avx2},
#if TARN_ARM
        {"neon", Cpu::Neon},
#endif
    };
    for (const auto& [value, level] : cases) {
#if defined(_WIN32)
        _putenv_s("TARN_CPU", value);
#else
        setenv("TARN_CPU", value, 1);
#endif
        const int expected = std::min(level, Cpu::Supported());
        EXPECT_EXIT(std::exit(static_cast<int>(Cpu::Active())), testing::ExitedWithCode(expected), "") << value;
    }
#if defined(_WIN32)
    _putenv_s("TARN_CPU", "");
#else
    unsetenv("TARN_CPU");
#endif
}

}  // namespace
