// GIF colour reduction on POSIX against a literal model: pictures of more than 256 colours go
// through median cut over a 5-bit-per-channel histogram, splitting the box of most pixels times
// extent at the pixel-weighted median of its longest axis (cells sorted by that coordinate, then
// by cell), each entry the rounded mean of its box, each cell mapped to the entry nearest its mean
// (the lowest index on a tie). The saved file is read back with giflib.
#include "ImageTestSupport.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using TarnTest::Bytes;

struct Reduced {
    std::vector<unsigned char> palette;  // B, G, R per entry
    std::vector<unsigned char> indices;
};

// The model, written for clarity, not speed.
Reduced ModelMedianCut(const Bytes& bgr, int limit) {
    // code packs the three 5-bit coordinates, axis 0 in the high bits, while sum keeps the full
    // 8-bit values, so means come from the real colours and not from cell centres.
    struct Cell {
        std::uint32_t code;
        std::uint64_t count = 0, sum[3] = {0, 0, 0};
        int Coord(int axis) const { return static_cast<int>((code >> (10 - 5 * axis)) & 31); }
    };
    auto codeOf = [&](std::size_t i) {
        // For B, G, R of 200, 100, 50 the coordinates are 25, 12, 6 and the code is 25 * 1024 + 12
        // * 32 + 6 = 25990.
        return (std::uint32_t(bgr[i * 3] >> 3) << 10) | (std::uint32_t(bgr[i * 3 + 1] >> 3) << 5) |
               std::uint32_t(bgr[i * 3 + 2] >> 3);
    };
    const std::size_t count = bgr.size() / 3;
    std::vector<Cell> all(1 << 15);
    for (std::uint32_t c = 0; c < all.size(); ++c) all[c].code = c;
    for (std::size_t i = 0; i < count; ++i) {
        Cell& c = all[codeOf(i)];
        ++c.count;
        for (int a = 0; a < 3; ++a) c.sum[a] += bgr[i * 3 + a];
    }
    // Empty cells are dropped here, so the later divisions by a cell's or a box's count have a
    // non-zero divisor.
    std::vector<Cell> cells;
    for (const Cell& c : all)
        if (c.count != 0) cells.push_back(c);
    // A half-open range of cells. A split reorders cells only inside its own range, so the ranges
    // of the other boxes stay valid.
    struct Box {
        std::size_t begin, end;
        std::uint64_t count;
        int axis, range;
    };
    auto makeBox = [&](std::size_t begin, std::size_t end) {
        Box box{begin, end, 0, 0, 0};
        int lo[3] = {32, 32, 32}, hi[3] = {-1, -1, -1};
        for (std::size_t i = begin; i < end; ++i) {
            box.count += cells[i].count;
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], cells[i].Coord(a));
                hi[a] = std::max(hi[a], cells[i].Coord(a));
            }
        }
        // The strict comparison leaves a tie with the lower axis: blue before green, green before
        // red.
        for (int a = 0; a < 3; ++a)
            if (hi[a] - lo[a] > box.range) box.range = hi[a] - lo[a], box.axis = a;
        return box;
    };
    std::vector<Box> boxes{makeBox(0, cells.size())};
    while (static_cast<int>(boxes.size()) < limit) {
        // An index one past the end stands for "no box can be split".
        std::size_t best = boxes.size();
        std::uint64_t bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // 100 pixels over a range of 3 score 400 and lose to 60 pixels over a range of 9,
            // which score 600. On equal scores the earlier box is kept.
            const std::uint64_t score = boxes[i].count * std::uint64_t(boxes[i].range + 1);
            if (boxes[i].end - boxes[i].begin >= 2 && score > bestScore) bestScore = score, best = i;
        }
        // Every box is down to one cell, so the palette ends up shorter than the limit.
        if (best == boxes.size()) break;
        // This has to be a copy: the slot is overwritten below while box.end is still needed, and
        // push_back may move the vector's storage.
        const Box box = boxes[best];
        const int axis = box.axis;
        std::sort(cells.begin() + std::ptrdiff_t(box.begin), cells.begin() + std::ptrdiff_t(box.end),
                  [axis](const Cell& a, const Cell& b) {
                      return a.Coord(axis) != b.Coord(axis) ? a.Coord(axis) < b.Coord(axis) : a.code < b.code;
                  });
        // Counts 5, 1, 4 cut after the first cell, since 5 * 2 reaches 10. The cut then moves past
        // cells sharing the coordinate before it, so 3, 3, 7 is cut before the 7. It stops at the
        // last cell, even one with that same coordinate, so the right half is never empty.
        std::uint64_t seen = 0;
        std::size_t at = box.begin + 1;
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            seen += cells[i].count;
            at = i + 1;
            if (seen * 2 >= box.count) break;
        }
        while (at < box.end - 1 && cells[at].Coord(axis) == cells[at - 1].Coord(axis)) ++at;
        // The left half keeps the slot and the right half goes to the end. This fixes the palette
        // order, which the test compares entry by entry.
        boxes[best] = makeBox(box.begin, at);
        boxes.push_back(makeBox(at, box.end));
    }
    Reduced out;
    for (const Box& box : boxes) {
        std::uint64_t sum[3] = {0, 0, 0};
        for (std::size_t i = box.begin; i < box.end; ++i)
            for (int a = 0; a < 3; ++a) sum[a] += cells[i].sum[a];
        for (int a = 0; a < 3; ++a) out.palette.push_back(static_cast<unsigned char>((sum[a] + box.count / 2) / box.count));
    }
    // One byte holds an index only while the limit is at most 256.
    std::vector<unsigned char> map(1 << 15);
    for (const Cell& c : cells) {
        // The start value exceeds the largest possible distance, 3 * 255 * 255 = 195075.
        int best = 0, bestDistance = 1 << 30;
        for (std::size_t e = 0; e < boxes.size(); ++e) {
            int distance = 0;
            for (int a = 0; a < 3; ++a) {
                // The search covers all entries, so a cell may map to the entry of a box other
                // than its own.
                const int d = static_cast<int>((c.sum[a] + c.count / 2) / c.count) - out.palette[e * 3 + a];
                distance += d * d;
            }
            if (distance < bestDistance) bestDistance = distance, best = static_cast<int>(e);
        }
        map[c.code] = static_cast<unsigned char>(best);
    }
    for (std::size_t i = 0; i < count; ++i) out.indices.push_back(map[codeOf(i)]);
    return out;
}

// The palette (as many entries as the model's) and indices of a GIF file's first image.
bool ReadGif(const std::string& path, std::size_t entries, Reduced& out) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1;
    if (ok) {
        const SavedImage& image = gif->SavedImages[0];
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // A GIF colour table has a power of two entries, so 125 colours need a table of 128; the
        // surplus is ignored.
        ok = map != nullptr && static_cast<std::size_t>(map->ColorCount) >= entries;
        for (std::size_t e = 0; ok && e < entries; ++e) {
            out.palette.push_back(map->Colors[e].Blue);
            out.palette.push_back(map->Colors[e].Green);
            out.palette.push_back(map->Colors[e].Red);
        }
        const std::size_t count = static_cast<std::size_t>(image.ImageDesc.Width) * image.ImageDesc.Height;
        out.indices.assign(image.RasterBits, image.RasterBits + count);
    }
    // Closing frees the saved images and colour maps, so it must follow the copying above.
    DGifCloseFile(gif, &error);
    return ok;
}

class GifQuantize : public TarnTest::ScratchDir {};

TEST_F(GifQuantize, MedianCutMatchesTheModel) {
    struct Case {
        const char* name;
        int width, height;
        int kind;
    };
    const Case cases[] = {
        {"noise", 37, 23, 0},          {"camera-like", 64, 64, 1}, {"camera-like", 320, 240, 1},
        {"one row", 300, 1, 0},        {"clusters", 90, 70, 2},    {"one colour dominates", 120, 80, 3},
        {"two planes", 128, 96, 4},
        {"camera-like, past the small-picture histogram", 512, 300, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed depends only on the case, and mt19937's sequence is fixed by the standard, so a
        // failure repeats with the same picture.
        std::mt19937 random(static_cast<unsigned>(c.width * 1000 + c.height + c.kind));
        Bytes bgr(static_cast<std::size_t>(c.width) * c.height * 3);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                unsigned char* p = &bgr[(static_cast<std::size_t>(y) * c.width + x) * 3];
                // Drawn for every kind, even those that ignore it; moving it into one case would
                // change the other pictures.
                const int noise = static_cast<int>(random() % 9) - 4;
                switch (c.kind) {
                case 0:  // every channel random
                    for (int a = 0; a < 3; ++a) p[a] = static_cast<unsigned char>(random());
                    break;
                case 1:  // shading with sensor noise
                    // At width 320 the last column gives 254, and noise of 4 would make 258, which
                    // wraps to 2 without the clamp.
                    p[0] = static_cast<unsigned char>(std::clamp(x * 255 / c.width + noise, 0, 255));
                    p[1] = static_cast<unsigned char>(std::clamp(y * 255 / c.height + noise, 0, 255));
                    p[2] = static_cast<unsigned char>(std::clamp(((x / 16 + y / 16) % 2) * 120 + 60 + noise, 0, 255));
                    break;
                case 2:  // many colours in few cells
                    // Each channel falls in cell 0, 7, 15, 22 or 30, so at most 125 cells are used
                    // and the model stops before 256 entries.
                    for (int a = 0; a < 3; ++a)
                        p[a] = static_cast<unsigned char>((random() % 5) * 60 + random() % 4);
                    break;
                case 3:  // 90% of the pixels one colour, the rest random
                    // Each channel draws separately, so about 73% of the pixels (0.9 cubed) have
                    // all three fixed values 40, 90, 140.
                    for (int a = 0; a < 3; ++a)
                        p[a] = random() % 10 != 0 ? static_cast<unsigned char>(40 + 50 * a)
                                                  : static_cast<unsigned char>(random());
                    break;
                default:  // colours on two planes of equal green
                    p[0] = static_cast<unsigned char>(random());
                    // Green occupies only cells 3 and 27.
                    p[1] = (x & 1) != 0 ? 30 : 220;
                    p[2] = static_cast<unsigned char>(random());
                    break;
                }
            }
        }
        const Reduced model = ModelMedianCut(bgr, 256);
        Tarn::VideoRawDesc desc{};
        desc.Width = c.width;
        desc.Height = c.height;
        desc.ColorSpace = Tarn::ColorSpaceRgb24;
        Tarn::Image* image = Tarn::CreateImage(Tarn::ImageFormatGif);
        const std::string path = Path(std::string("q") + std::to_string(c.kind) + "-" + std::to_string(c.width) + ".gif");
        ASSERT_EQ(image->LoadFromRawFrame(bgr.data(), bgr.size(), desc), 1);
        ASSERT_EQ(image->SaveToFile(Tarn::Utf8ToWide(path)), Tarn::ResultSucceeded);
        Tarn::DestroyImage(image);
        // Fresh for each case, because ReadGif appends to the palette.
        Reduced saved;
        ASSERT_TRUE(ReadGif(path, model.palette.size() / 3, saved));
        EXPECT_EQ(saved.palette, model.palette);
        EXPECT_EQ(saved.indices, model.indices);
    }
}

}  // namespace
