// Filters and picture adjustments: the documented values, bad input, and literal reference models
// compared byte for byte with the routines at every processor level.
#include <tarn/VideoProcessor.h>

#include "video/tests/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace Tarn {
namespace {

using Bytes = std::vector<unsigned char>;
using TestSupport::BitmapStride;
using TestSupport::ForEachLevel;
using TestSupport::RandomBytes;

// ---- Reference models: the algorithms as written, one byte at a time ----------------------------

// 3x3 convolution over packed rows of 3 x width bytes. The sums are taken in 64 bits, which for
// kernels whose 32-bit sums do not overflow is the 32-bit result.
void ModelFiltering(const Bytes& src, Bytes& dst, int width, int height, const int* kernel) {
    // The divisor is the sum of the entries, also taken in 64 bits, since nine entries near
    // INT_MAX add up to far more than an int holds.
    long long divisor = 0;
    for (int i = 0; i < 9; ++i) divisor += kernel[i];
    if (height < 3 || width < 3) return;
    const long long rowBytes = 3LL * width;
    // Only pixels with all eight neighbours are computed. The outer rows and columns of dst keep
    // whatever the caller put there.
    for (int y = 1; y <= height - 2; ++y) {
        for (int x = 1; x <= width - 2; ++x) {
            for (int c = 0; c < 3; ++c) {
                long long acc = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        acc += static_cast<long long>(kernel[(dy + 1) * 3 + (dx + 1)]) *
                               src[(y + dy) * rowBytes + (x + dx) * 3 + c];
                // Sums of 0 and 1 skip the division. The division truncates toward zero and comes
                // before the clamp: with a sum of 9, an accumulated 2295 has to become 255 rather
                // than be clamped first and shrink to 28.
                if (divisor != 0 && divisor != 1) acc /= divisor;
                if (acc < 0) acc = 0;
                if (acc > 255) acc = 255;
                dst[y * rowBytes + x * 3 + c] = static_cast<unsigned char>(acc);
            }
        }
    }
}

void ModelBrightness(const Bytes& src, Bytes& dst, int width, int height, int level) {
    // Levels 0 to 255 map to offsets -255 to 255 in steps of 2, so none leaves the picture
    // unchanged: 127 gives -1 and 128 gives +1. The 64-bit arithmetic also carries INT_MIN and
    // INT_MAX.
    const long long offset = 2LL * level - 255;
    // The padding at the end of each row is adjusted like picture bytes, so the byte count comes
    // from the stride and not from three times the width.
    const std::size_t bytes = BitmapStride(width) * height;
    for (std::size_t i = 0; i < bytes; ++i) {
        long long v = src[i] + offset;
        dst[i] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

void ModelContrast(const Bytes& src, Bytes& dst, int width, int height, int level) {
    // The level becomes a signed gain over the distance from 128, with 128 units standing for one
    // whole distance. At level 255, a byte of 100 gives 100 - 28 * 255 / 128 = 100 - 55 = 45.
    const long long c = 2LL * level - 255;
    const std::size_t bytes = BitmapStride(width) * height;
    for (std::size_t i = 0; i < bytes; ++i) {
        const long long v = src[i];
        long long r;
        if (v > 128) {
            r = v + ((v - 128) * c) / 128;
            // When contrast is lowered, a byte may reach the middle but not cross it. At level 0,
            // a byte of 255 comes to 255 - 253 = 2 and is put back to 128.
            if (c < 0 && r < 128) r = 128;
        } else {
            // The mirror image for dark bytes. At level 64 the gain is -127, so a byte of 0 moves
            // up to 127 and stays below the middle.
            r = v - ((128 - v) * c) / 128;
            if (c < 0 && r > 128) r = 128;
        }
        dst[i] = static_cast<unsigned char>(r < 0 ? 0 : (r > 255 ? 255 : r));
    }
}

// Sizes of the model comparisons: every width up to 72 (odd widths make the padded bitmap stride
// differ from the packed row; the vector blocks of 16 and 32 bytes end at every possible place), then
// taller and wider pictures.
const std::vector<std::pair<int, int>>& ModelSizes() {
    // The list is built on the first call and shared afterwards, which is why a reference can be
    // returned.
    static const std::vector<std::pair<int, int>> sizes = [] {
        std::vector<std::pair<int, int>> s;
        // Three or four rows are just enough for one or two filtered rows, which keeps the many
        // widths cheap.
        for (int width = 1; width <= 72; ++width) s.emplace_back(width, width % 2 ? 3 : 4);
        for (auto size : {std::pair{1, 1}, {2, 2}, {13, 7}, {33, 9}, {3, 17}, {127, 6}, {640, 4}, {641, 3}})
            s.push_back(size);
        return s;
    }();
    return sizes;
}

// Every kernel the model comparison runs: the twelve built-in ones, kernels whose sums are the
// special divisors (0, 1, -1, negative), and kernels too large for 16-bit sums.
std::vector<std::vector<int>> ModelKernels() {
    std::vector<std::vector<int>> kernels;
    // Each table row is a plain array of nine ints, copied through the pointer range k to k + 9.
    for (const auto& k : VideoProcessor::SmoothingKernels) kernels.emplace_back(k, k + 9);
    for (const auto& k : VideoProcessor::SharpeningKernels) kernels.emplace_back(k, k + 9);
    kernels.push_back({-1, -1, -1, -1, 8, -1, -1, -1, -1});      // sum 0: no division
    kernels.push_back({0, 0, 0, 0, 1, 0, 0, 0, 0});              // identity
    kernels.push_back({0, 0, 0, 0, -1, 0, 0, 0, 0});             // sum -1: division by -1
    kernels.push_back({1, 2, 1, 0, 0, 0, -1, -2, -1});           // edge detector, sum 0
    kernels.push_back({-1, -2, -1, -2, -4, -2, -1, -2, -1});     // sum -16
    kernels.push_back({3, -5, 7, 2, 40, -9, 1, 0, 4});           // sum 43
    // The worst sum is 128 * 255 = 32640, which still fits a signed 16-bit value with its limit of
    // 32767.
    kernels.push_back({14, 14, 14, 14, 16, 14, 14, 14, 14});     // sum 128, the largest 16-bit one
    kernels.push_back({2, 4, 2, 4, 100, 4, 2, 4, 2});            // sum 124, its division is inexact
    // One step past that bound: 129 * 255 = 32895 no longer fits 16 bits, so a 16-bit path chosen
    // here would show up as wrong bytes.
    kernels.push_back({100, 0, 0, 0, 29, 0, 0, 0, 0});           // sum of magnitudes 129
    kernels.push_back({1000, -3, 7, 0, 5000, 0, -2, 9, 1});      // large entries
    // The entries are huge but cancel down to a sum of 3, so the size of the entries and the size
    // of the divisor are tested apart.
    kernels.push_back({0, 0, 0, 0, 1 << 20, 0, 0, 0, -(1 << 20) + 3});
    // The fixed seed gives the same extra kernels in each run, so a kernel printed in a failure
    // can be met again.
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> small(-14, 14);
    std::uniform_int_distribution<int> large(-100000, 100000);
    for (int n = 0; n < 12; ++n) {
        std::vector<int> k(9);
        // The first eight kernels stay within 9 * 14 = 126 in total magnitude, inside the 16-bit
        // bound. The last four reach at most 9 * 100000 * 255 = 229,500,000, which needs 32 bits
        // but does not overflow them.
        for (int& e : k) e = n < 8 ? small(rng) : large(rng);
        kernels.push_back(k);
    }
    return kernels;
}

std::string Describe(const std::vector<int>& kernel, int width, int height) {
    std::string s = std::to_string(width) + "x" + std::to_string(height) + " kernel";
    for (int e : kernel) s += " " + std::to_string(e);
    return s;
}

// ---- Filtering -------------------------------------------------------------------------------------

TEST(VideoFiltering, MatchesTheModelForEveryKernelSizeAndLevel) {
    const auto kernels = ModelKernels();
    ForEachLevel([&](const char* level) {
        // Seeding inside the lambda gives each level the same pictures, so a difference between
        // levels comes from the code and not from the data.
        std::mt19937 rng(7);
        for (const auto& [width, height] : ModelSizes()) {
            const std::size_t bytes = 3 * static_cast<std::size_t>(width) * height;
            for (const auto& kernel : kernels) {
                Bytes src = RandomBytes(bytes, rng);
                Bytes dst = RandomBytes(bytes, rng);  // the border must keep these bytes
                Bytes expected = dst;
                ModelFiltering(src, expected, width, height, kernel.data());
                // The routine takes a non-const source pointer, so a copy is needed to prove that
                // it did not write there.
                const Bytes original = src;
                // A failed ASSERT returns from the lambda, not from the test function itself.
                ASSERT_EQ(VideoProcessor::Filtering(src.data(), dst.data(), width, height, kernel.data(), 3, 3), 1);
                ASSERT_EQ(dst, expected) << level << " " << Describe(kernel, width, height);
                ASSERT_EQ(src, original) << "source written";
            }
        }
    });
}

TEST(VideoFiltering, ExtremePicturesSaturateLikeTheModel) {
    // All-0, all-255 and alternating pictures drive every 16-bit sum to its bound.
    const auto kernels = ModelKernels();
    // A row of 37 pixels is 111 bytes, which is no multiple of 16 or 32, so vector code has to
    // deal with a remainder.
    const int width = 37;
    const int height = 5;
    const std::size_t bytes = 3 * width * height;
    std::vector<Bytes> pictures = {Bytes(bytes, 0), Bytes(bytes, 255), Bytes(bytes)};
    // The pixel index is 37y + x, and adding y gives 38y + x, whose parity is that of x. The
    // result is columns alternating between 0 and 255, identical in each row.
    for (std::size_t i = 0; i < bytes; ++i) pictures[2][i] = ((i / 3 + i / (3 * width)) % 2) ? 255 : 0;
    ForEachLevel([&](const char* level) {
        for (const auto& src : pictures) {
            for (const auto& kernel : kernels) {
                Bytes dst(bytes, 77);
                Bytes expected = dst;
                ModelFiltering(src, expected, width, height, kernel.data());
                // The call needs a writable pointer, so it works on a copy and the shared picture
                // stays intact for the next kernel.
                Bytes in = src;
                ASSERT_EQ(VideoProcessor::Filtering(in.data(), dst.data(), width, height, kernel.data(), 3, 3), 1);
                ASSERT_EQ(dst, expected) << level << " " << Describe(kernel, width, height);
            }
        }
    });
}

// On the all-255 picture, nine entries of INT_MAX sum to 255 * 9 * INT_MAX, and dividing by 9 *
// INT_MAX gives 255. Nine times INT_MIN also gives 255, since dividend and divisor are both
// negative. Any loss of upper bits breaks these ratios.
TEST(VideoFiltering, KernelsBeyondThirtyTwoBitSumsAreExactAndClamped) {
    // Every product and sum here overflows 32 bits; the 64-bit model is the expected result.
    const std::vector<std::vector<int>> kernels = {
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
        {INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX},
        {INT_MIN, 0, 0, 0, -1, 0, 0, 0, 0},  // sum below INT_MIN
        {0, 0, 0, 0, INT_MAX, 0, 0, 0, 2},   // sum above INT_MAX
        {INT_MAX, 0, 0, 0, INT_MIN, 0, 0, 0, 1},  // sum 0 from huge entries: no division
        {INT_MAX, 0, 0, 0, INT_MIN, 0, 0, 0, 2},  // sum 1
        {INT_MAX, 0, 0, 0, INT_MIN, 0, 0, 0, 0},  // sum -1
    };
    const int width = 19;
    const int height = 4;
    const std::size_t bytes = 3 * width * height;
    ForEachLevel([&](const char* level) {
        std::mt19937 rng(11);
        for (const auto& kernel : kernels) {
            // The first round uses the all-255 picture for the largest sums; the other two use
            // random bytes.
            for (int round = 0; round < 3; ++round) {
                Bytes src = round == 0 ? Bytes(bytes, 255) : RandomBytes(bytes, rng);
                Bytes dst(bytes, 5);
                Bytes expected = dst;
                ModelFiltering(src, expected, width, height, kernel.data());
                ASSERT_EQ(VideoProcessor::Filtering(src.data(), dst.data(), width, height, kernel.data(), 3, 3), 1);
                ASSERT_EQ(dst, expected) << level << " " << Describe(kernel, width, height);
            }
        }
    });
}

TEST(VideoFiltering, DocumentedValues) {
    // Smoothing level 5 on 3x3: eight neighbours of 10 and a centre of 100 give (80 + 100) / 9 = 20.
    Bytes src(27, 10);
    // In a packed 3x3 picture the centre pixel starts at 1 * 9 + 1 * 3 = 12. It is the one pixel
    // with a full neighbourhood, so bytes 12 to 14 are the ones that may change.
    for (int c = 0; c < 3; ++c) src[12 + c] = 100;
    Bytes dst(27, 0xEE);
    ASSERT_EQ(VideoProcessor::Filtering(src.data(), dst.data(), 3, 3, VideoProcessor::SmoothingKernels[5], 3, 3), 1);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(dst[i], (i >= 12 && i < 15) ? 20 : 0xEE) << "byte " << i;

    // Sharpening level 2 (sum 1, no division): 5 x 100 - 4 x 90 = 140.
    src.assign(27, 90);
    // The uniform 90 makes the four cross neighbours equal. The corners have weight 0 at this
    // level, so their value does not enter the sum.
    for (int c = 0; c < 3; ++c) src[12 + c] = 100;
    dst.assign(27, 0xEE);
    ASSERT_EQ(VideoProcessor::AdjSharpness(src.data(), dst.data(), 3, 3, 2), 1);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(dst[i], (i >= 12 && i < 15) ? 140 : 0xEE) << "byte " << i;
}

TEST(VideoFiltering, BuiltInKernelTables) {
    // Neighbours +1 / -1 on the cross (levels 0-2) or the box (3-5); centre s or neighbours + s.
    for (int level = 0; level < 6; ++level) {
        // The strength term runs 3, 2, 1 and then repeats for levels 3 to 5. Level 5 therefore has
        // s = 1 and eight neighbours, which gives a smoothing divisor of 9.
        const int s = 3 - level % 3;
        const int neighbours = level < 3 ? 4 : 8;
        int smoothSum = 0;
        int sharpSum = 0;
        for (int i = 0; i < 9; ++i) {
            const bool corner = i == 0 || i == 2 || i == 6 || i == 8;
            // Corners count in the box kernels and are 0 in the cross kernels. The centre is set
            // to 0 here because its value is checked separately.
            const int weight = (i == 4) ? 0 : (corner && level < 3 ? 0 : 1);
            EXPECT_EQ(VideoProcessor::SmoothingKernels[level][i], i == 4 ? s : weight) << level << " " << i;
            EXPECT_EQ(VideoProcessor::SharpeningKernels[level][i], i == 4 ? neighbours + s : -weight)
                << level << " " << i;
            smoothSum += VideoProcessor::SmoothingKernels[level][i];
            sharpSum += VideoProcessor::SharpeningKernels[level][i];
        }
        // These sums are the divisors the filter uses. Smoothing divides by 5 to 11, while
        // sharpening at levels 2 and 5 has a sum of 1 and is not divided.
        EXPECT_EQ(smoothSum, neighbours + s);
        EXPECT_EQ(sharpSum, s);
    }
}

TEST(VideoFiltering, SmallPicturesAreLeftUntouched) {
    // Below 3 rows or columns nothing is written, yet the call succeeds.
    const int kernel[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Each pair has at least one side below 3, including empty pictures, so no pixel has a full
    // neighbourhood. The 64-byte buffers are larger than any of these pictures needs.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 0}, {2, 5}, {5, 2}, {1, 1}, {0, 9}}) {
        Bytes src(64, 200);
        Bytes dst(64, 0xEE);
        EXPECT_EQ(VideoProcessor::Filtering(src.data(), dst.data(), width, height, kernel, 3, 3), 1);
        EXPECT_EQ(dst, Bytes(64, 0xEE)) << width << "x" << height;
    }
}

TEST(VideoFiltering, AdjSharpnessAndSmoothingUseTheirTables) {
    ForEachLevel([&](const char* level) {
        std::mt19937 rng(3);
        const int width = 45;
        const int height = 7;
        const std::size_t bytes = 3 * width * height;
        for (int l = 0; l < 6; ++l) {
            Bytes src = RandomBytes(bytes, rng);
            // The two outputs start with different fill values, so each border check also shows
            // that the call kept to its own destination.
            Bytes sharp(bytes, 1);
            Bytes smooth(bytes, 2);
            Bytes expectedSharp = sharp;
            Bytes expectedSmooth = smooth;
            ModelFiltering(src, expectedSharp, width, height, VideoProcessor::SharpeningKernels[l]);
            ModelFiltering(src, expectedSmooth, width, height, VideoProcessor::SmoothingKernels[l]);
            ASSERT_EQ(VideoProcessor::AdjSharpness(src.data(), sharp.data(), width, height, l), 1);
            ASSERT_EQ(VideoProcessor::AdjSmoothing(src.data(), smooth.data(), width, height, l), 1);
            EXPECT_EQ(sharp, expectedSharp) << level << " sharpness " << l;
            EXPECT_EQ(smooth, expectedSmooth) << level << " smoothing " << l;
        }
    });
}

// Each filtered row still needs the original bytes of the row above, which an in-place call has
// already replaced. The routine has to keep those originals somewhere, and this comparison fails
// if it reads its own output.
TEST(VideoFiltering, InPlaceGivesTheResultOfASeparateDestination) {
    ForEachLevel([&](const char* level) {
        std::mt19937 rng(5);
        for (const auto& [width, height] : ModelSizes()) {
            const std::size_t bytes = 3 * static_cast<std::size_t>(width) * height;
            for (int l = 0; l < 6; ++l) {
                Bytes data = RandomBytes(bytes, rng);
                // The model reads the untouched data and writes to a copy, so the border of the
                // expected result holds the original pixels, as an in-place call must leave them.
                Bytes expected = data;
                ModelFiltering(data, expected, width, height, VideoProcessor::SharpeningKernels[l]);
                ASSERT_EQ(VideoProcessor::AdjSharpness(data.data(), data.data(), width, height, l), 1);
                ASSERT_EQ(data, expected) << level << " " << width << "x" << height << " level " << l;
            }
        }
    });
}

TEST(VideoFiltering, BadArgumentsWriteNothing) {
    // With the identity kernel, a call that wrongly went ahead would copy the value 100 over the
    // 0xEE fill and be noticed.
    const int kernel[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    Bytes src(3 * 8 * 8, 100);
    Bytes dst(3 * 8 * 8, 0xEE);
    const Bytes untouched = dst;
    unsigned char* s = src.data();
    unsigned char* d = dst.data();
    EXPECT_EQ(VideoProcessor::Filtering(nullptr, d, 8, 8, kernel, 3, 3), 0);
    EXPECT_EQ(VideoProcessor::Filtering(s, nullptr, 8, 8, kernel, 3, 3), 0);
    EXPECT_EQ(VideoProcessor::Filtering(s, d, 8, 8, nullptr, 3, 3), 0);
    EXPECT_EQ(VideoProcessor::Filtering(s, d, -1, 8, kernel, 3, 3), 0);
    EXPECT_EQ(VideoProcessor::Filtering(s, d, 8, -1, kernel, 3, 3), 0);
    EXPECT_EQ(VideoProcessor::Filtering(s, d, 8, 8, kernel, -1, 3), 0);
    EXPECT_EQ(VideoProcessor::Filtering(s, d, 8, 8, kernel, 3, -1), 0);
    // Two negative sizes multiply to a non-negative number, so each size has to be tested by
    // itself and not through the product.
    EXPECT_EQ(VideoProcessor::Filtering(s, d, INT_MIN, INT_MIN, kernel, 3, 3), 0);
    // Valid levels are 0 to 5. The values -1 and 6 lie right outside, and the extremes catch a
    // range check that overflows.
    for (int level : {-1, 6, INT_MIN, INT_MAX}) {
        EXPECT_EQ(VideoProcessor::AdjSharpness(s, d, 8, 8, level), 0) << level;
        EXPECT_EQ(VideoProcessor::AdjSmoothing(s, d, 8, 8, level), 0) << level;
    }
    for (auto adjust : {&VideoProcessor::AdjSharpness, &VideoProcessor::AdjSmoothing}) {
        EXPECT_EQ(adjust(nullptr, d, 8, 8, 1), 0);
        EXPECT_EQ(adjust(s, nullptr, 8, 8, 1), 0);
        EXPECT_EQ(adjust(s, d, -1, 8, 1), 0);
        EXPECT_EQ(adjust(s, d, 8, -1, 1), 0);
    }
    // All calls above share one destination, so a single comparison at the end covers them
    // together.
    EXPECT_EQ(dst, untouched);
    EXPECT_EQ(src, Bytes(3 * 8 * 8, 100));
}

TEST(VideoFiltering, KernelSizeArgumentsAreNotUsed) {
    // Any non-negative kernel width and height gives the 3x3 result.
    std::mt19937 rng(9);
    const int width = 9;
    const int height = 6;
    Bytes src = RandomBytes(3 * width * height, rng);
    // The reference and each later output start from zeros, so their unwritten borders compare as
    // equal.
    Bytes reference(src.size(), 0);
    ASSERT_EQ(VideoProcessor::Filtering(src.data(), reference.data(), width, height,
                                        VideoProcessor::SmoothingKernels[3], 3, 3), 1);
    // Even 0x0 and INT_MAX are accepted, so the routine must not use these numbers to index the
    // nine kernel entries. Negative values are refused, as BadArgumentsWriteNothing shows.
    for (const auto& [kw, kh] : std::vector<std::pair<int, int>>{{0, 0}, {5, 5}, {1, 7}, {INT_MAX, INT_MAX}}) {
        Bytes dst(src.size(), 0);
        ASSERT_EQ(VideoProcessor::Filtering(src.data(), dst.data(), width, height,
                                            VideoProcessor::SmoothingKernels[3], kw, kh), 1);
        EXPECT_EQ(dst, reference) << kw << "x" << kh;
    }
}

// ---- Brightness and contrast -----------------------------------------------------------------------

const int OutOfRangeLevels[] = {-1, -128, -1000, 256, 300, 1000, 70000, INT_MIN, INT_MAX};

std::vector<int> AllLevels() {
    std::vector<int> levels;
    for (int l = 0; l <= 255; ++l) levels.push_back(l);
    // Levels outside 0 to 255 are not refused by the adjustments. They follow the same formula, so
    // 256 gives a brightness offset of 257 and saturates every byte.
    levels.insert(levels.end(), std::begin(OutOfRangeLevels), std::end(OutOfRangeLevels));
    return levels;
}

// The levels where the arithmetic changes form, and some between.
std::vector<int> SomeLevels() {
    // This shorter list of 27 levels is for tests that also vary the size, where all 265 would
    // multiply the running time.
    std::vector<int> levels = {0, 1, 2, 37, 63, 64, 65, 100, 126, 127, 128, 129, 130, 191, 200, 253, 254, 255};
    levels.insert(levels.end(), std::begin(OutOfRangeLevels), std::end(OutOfRangeLevels));
    return levels;
}

// Lets one test body serve both adjustments, each with its two-buffer form, its in-place form and
// its model.
struct Adjustment {
    const char* Name;
    int (*TwoBuffer)(unsigned char*, unsigned char*, int, int, int);
    // The two forms are overloads with the same name. The parameter list of each pointer type is
    // what selects the right one in the table below.
    int (*InPlace)(unsigned char*, int, int, int);
    void (*Model)(const Bytes&, Bytes&, int, int, int);
};

const Adjustment Adjustments[] = {
    {"brightness", &VideoProcessor::AdjBrightness, &VideoProcessor::AdjBrightness, &ModelBrightness},
    {"contrast", &VideoProcessor::AdjContrast, &VideoProcessor::AdjContrast, &ModelContrast},
};

TEST(VideoAdjustment, MatchesTheModelForEveryLevelAndSize) {
    // The buffers hold exactly stride x height bytes: a byte beyond is a sanitizer error.
    ForEachLevel([&](const char* cpu) {
        std::mt19937 rng(13);
        for (const Adjustment& adj : Adjustments) {
            for (const auto& [width, height] : ModelSizes()) {
                const std::size_t bytes = BitmapStride(width) * height;
                for (int level : SomeLevels()) {
                    const Bytes src = RandomBytes(bytes, rng);
                    Bytes expected(bytes);
                    adj.Model(src, expected, width, height, level);
                    // The copy is first the source of the two-buffer call and then the picture
                    // adjusted in place, so src keeps the original for comparison.
                    Bytes in = src;
                    Bytes dst(bytes, 0xEE);
                    ASSERT_EQ(adj.TwoBuffer(in.data(), dst.data(), width, height, level), 1);
                    ASSERT_EQ(dst, expected) << cpu << " " << adj.Name << " " << width << "x" << height << " level "
                                             << level;
                    // This has to be checked before the in-place call, which overwrites the same
                    // buffer.
                    ASSERT_EQ(in, src) << "source written";
                    ASSERT_EQ(adj.InPlace(in.data(), width, height, level), 1);
                    ASSERT_EQ(in, expected) << cpu << " in place " << adj.Name << " " << width << "x" << height
                                            << " level " << level;
                }
            }
        }
    });
}

TEST(VideoAdjustment, EveryByteValueAtEveryLevel) {
    // One picture holding each byte value, padding included (width 86: stride 260, 2 bytes padding).
    ForEachLevel([&](const char* cpu) {
        const int width = 86;
        const std::size_t bytes = BitmapStride(width);
        Bytes src(bytes);
        // The cast wraps, so bytes 256 to 259 repeat the values 0 to 3. Every byte value therefore
        // appears at least once in this single row.
        for (std::size_t i = 0; i < bytes; ++i) src[i] = static_cast<unsigned char>(i);
        for (const Adjustment& adj : Adjustments) {
            // The input is one short row, so the full list of levels can be run here for each CPU
            // level.
            for (int level : AllLevels()) {
                Bytes expected(bytes);
                adj.Model(src, expected, width, 1, level);
                Bytes dst(bytes);
                ASSERT_EQ(adj.TwoBuffer(src.data(), dst.data(), width, 1, level), 1);
                ASSERT_EQ(dst, expected) << cpu << " " << adj.Name << " level " << level;
            }
        }
    });
}

// One byte through a 1x1 picture (stride 4: all four bytes carry the value).
int AdjustOne(int (*adjust)(unsigned char*, unsigned char*, int, int, int), int value, int level) {
    unsigned char src[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value),
                            static_cast<unsigned char>(value), static_cast<unsigned char>(value)};
    unsigned char dst[4] = {};
    // The function returns a value, and the ASSERT macros work only in functions returning void,
    // so a failed call is recorded with EXPECT and the result is still returned.
    EXPECT_EQ(adjust(src, dst, 1, 1, level), 1);
    // Picture and padding bytes carry the same input, so they have to leave with the same output.
    EXPECT_TRUE(dst[0] == dst[1] && dst[1] == dst[2] && dst[2] == dst[3]);
    return dst[0];
}

// Level 128 adds 1, so 255 is the one value that stays put. Level 127 subtracts 1, so 0 stays.
// Levels 0 and 255 shift by a full 255 and flatten the picture to black or white.
TEST(VideoAdjustment, DocumentedBrightnessValues) {
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(AdjustOne(&VideoProcessor::AdjBrightness, v, 128), v < 255 ? v + 1 : 255) << v;
        EXPECT_EQ(AdjustOne(&VideoProcessor::AdjBrightness, v, 127), v > 0 ? v - 1 : 0) << v;
        EXPECT_EQ(AdjustOne(&VideoProcessor::AdjBrightness, v, 0), 0) << v;
        EXPECT_EQ(AdjustOne(&VideoProcessor::AdjBrightness, v, 255), 255) << v;
    }
}

TEST(VideoAdjustment, DocumentedContrastValues) {
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(AdjustOne(&VideoProcessor::AdjContrast, v, 128), v) << v;
        // The gain is -1 here, and (128 - v) / 128 truncates to 0 for every dark byte except v =
        // 0, where it is exactly 1. That is why 0 alone moves, to 1.
        EXPECT_EQ(AdjustOne(&VideoProcessor::AdjContrast, v, 127), v == 0 ? 1 : v) << v;
        // At level 63 the gain is -129, slightly more than one whole distance, so each byte
        // arrives at 128 either by itself or through the stop at the middle. For 200 the shift is
        // 72 * 129 / 128 = 72.
        for (int level : {0, 1, 32, 63}) EXPECT_EQ(AdjustOne(&VideoProcessor::AdjContrast, v, level), 128) << v;
    }
    EXPECT_EQ(AdjustOne(&VideoProcessor::AdjContrast, 200, 255), 255);
    EXPECT_EQ(AdjustOne(&VideoProcessor::AdjContrast, 100, 255), 45);
    EXPECT_EQ(AdjustOne(&VideoProcessor::AdjContrast, 128, 255), 128);
    // Level 64 is the first that does not flatten everything: 127 * 127 / 128 truncates to 126,
    // and 255 - 126 leaves 129.
    EXPECT_EQ(AdjustOne(&VideoProcessor::AdjContrast, 255, 64), 129);
    EXPECT_EQ(AdjustOne(&VideoProcessor::AdjContrast, 0, 64), 127);
}

TEST(VideoAdjustment, ProcessesThePaddedStrideAndNothingBeyond) {
    // 1x1 is 4 bytes, 2x2 is 2 rows of 8; the bytes after them stay.
    for (const Adjustment& adj : Adjustments) {
        for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {5, 3}}) {
            const std::size_t bytes = BitmapStride(width) * height;
            // Sixteen bytes beyond the picture are allocated and filled, so an overrun changes a
            // value that the loop below can see.
            Bytes src(bytes + 16, 0);
            Bytes dst(bytes + 16, 0xEE);
            ASSERT_EQ(adj.TwoBuffer(src.data(), dst.data(), width, height, 0), 1);  // contrast 0: all 128
            // With a source of zeros and level 0, brightness keeps 0 while contrast gives 128.
            // Both differ from the 0xEE fill, so a skipped padding byte would show as well.
            for (std::size_t i = 0; i < dst.size(); ++i)
                EXPECT_EQ(dst[i], i < bytes ? (adj.Model == &ModelBrightness ? 0 : 128) : 0xEE)
                    << adj.Name << " " << width << "x" << height << " byte " << i;
        }
    }
}

TEST(VideoAdjustment, BadArgumentsWriteNothing) {
    for (const Adjustment& adj : Adjustments) {
        // The buffers are larger than the 2x2 picture, so the failures asked for below come from
        // the arguments and not from a lack of room.
        Bytes src(64, 100);
        Bytes dst(64, 0xEE);
        EXPECT_EQ(adj.TwoBuffer(nullptr, dst.data(), 2, 2, 200), 0);
        EXPECT_EQ(adj.TwoBuffer(src.data(), nullptr, 2, 2, 200), 0);
        EXPECT_EQ(adj.TwoBuffer(src.data(), dst.data(), -1, 2, 200), 0);
        EXPECT_EQ(adj.TwoBuffer(src.data(), dst.data(), 2, -1, 200), 0);
        EXPECT_EQ(adj.InPlace(nullptr, 2, 2, 200), 0);
        EXPECT_EQ(adj.InPlace(src.data(), -1, 2, 200), 0);
        EXPECT_EQ(adj.InPlace(src.data(), 2, INT_MIN, 200), 0);
        EXPECT_EQ(dst, Bytes(64, 0xEE)) << adj.Name;
        EXPECT_EQ(src, Bytes(64, 100)) << adj.Name;
        // Zero sizes succeed and touch nothing.
        EXPECT_EQ(adj.TwoBuffer(src.data(), dst.data(), 0, 5, 200), 1);
        EXPECT_EQ(adj.TwoBuffer(src.data(), dst.data(), 5, 0, 200), 1);
        EXPECT_EQ(dst, Bytes(64, 0xEE)) << adj.Name;
    }
}

// ---- Adjustment ranges -----------------------------------------------------------------------------

TEST(VideoAdjustment, ValueRanges) {
    struct Case {
        // The full 16-bit value counts as the kind. The entry 257 has a low byte of 1, so a lookup
        // that kept just that byte would wrongly accept it.
        unsigned short Kind;
        int Result, Min, Max, Default;
    };
    // Kinds 1 to 3 span 0 to 255 with the middle level 128 as default, while 5 and 7 span the six
    // kernel levels and start at 0. For all others the expected -7 means that the outputs were not
    // written.
    const Case cases[] = {
        {0, 0, -7, -7, -7},  {1, 1, 0, 255, 128}, {2, 1, 0, 255, 128}, {3, 1, 0, 255, 128},
        {4, 0, -7, -7, -7},  {5, 1, 0, 5, 0},     {6, 0, -7, -7, -7},  {7, 1, 0, 5, 0},
        {8, 0, -7, -7, -7},  {9, 0, -7, -7, -7},  {257, 0, -7, -7, -7}, {65535, 0, -7, -7, -7},
    };
    for (const Case& c : cases) {
        // No valid range contains -7, so it shows afterwards whether a refused call left its
        // output arguments alone.
        int minValue = -7;
        int maxValue = -7;
        int defaultValue = -7;
        EXPECT_EQ(VideoProcessor::GetVideoAdjValueRange(c.Kind, minValue, maxValue, defaultValue), c.Result) << c.Kind;
        EXPECT_EQ(minValue, c.Min) << c.Kind;
        EXPECT_EQ(maxValue, c.Max) << c.Kind;
        EXPECT_EQ(defaultValue, c.Default) << c.Kind;
    }
}

}  // namespace
}  // namespace Tarn
