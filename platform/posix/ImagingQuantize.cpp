// Colour reduction for palette formats: exact palettes for pictures of few colours, median cut
// otherwise.
#include "platform/posix/ImagingCodecs.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Tarn::Imaging {
namespace {

constexpr int kCellBits = 6;
constexpr int kCells = 1 << (3 * kCellBits);

inline std::uint32_t Bgr(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16);
}

inline bool Transparent(const Picture& picture, const unsigned char* p) { return picture.alpha && p[3] < 128; }

// Histogram cell of a colour: the top six bits of B, G and R.
inline std::uint32_t Cell(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0] >> 2) << 12) | (static_cast<std::uint32_t>(p[1] >> 2) << 6) |
           static_cast<std::uint32_t>(p[2] >> 2);
}

// A small open-addressing set of colours, for pictures that need no reduction.
class ColourSet {
public:
    static constexpr std::size_t kSlots = 1024;  // more than twice the most colours it holds
    ColourSet() { slots_.fill(kEmpty); }
    // Index of the colour, inserting it; -1 when the set already holds limit colours.
    int Insert(std::uint32_t colour, int limit) {
        std::size_t i = Hash(colour);
        while (slots_[i] != kEmpty) {
            if (slots_[i] == colour) return index_[i];
            i = (i + 1) % kSlots;
        }
        if (static_cast<int>(colours_.size()) >= limit) return -1;
        slots_[i] = colour;
        index_[i] = static_cast<int>(colours_.size());
        colours_.push_back(colour);
        return index_[i];
    }
    int Find(std::uint32_t colour) const {
        std::size_t i = Hash(colour);
        while (slots_[i] != colour) i = (i + 1) % kSlots;
        return index_[i];
    }
    const std::vector<std::uint32_t>& Colours() const { return colours_; }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static std::size_t Hash(std::uint32_t c) { return (c * 2654435761u) >> 22; }
    std::array<std::uint32_t, kSlots> slots_;
    std::array<int, kSlots> index_{};
    std::vector<std::uint32_t> colours_;
};

struct CellStat {
    std::uint32_t cell;
    std::uint32_t count;
    std::uint64_t sum[3];  // B, G, R
    int Coord(int axis) const { return static_cast<int>((cell >> (12 - 6 * axis)) & 63); }
};

struct Box {
    std::size_t begin, end;  // range of cells
    std::uint64_t count;
    int axis;   // longest axis
    int range;  // its extent in cells
};

Box MakeBox(const std::vector<CellStat>& cells, std::size_t begin, std::size_t end) {
    Box box{begin, end, 0, 0, 0};
    int lo[3] = {64, 64, 64}, hi[3] = {-1, -1, -1};
    for (std::size_t i = begin; i < end; ++i) {
        box.count += cells[i].count;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], cells[i].Coord(a));
            hi[a] = std::max(hi[a], cells[i].Coord(a));
        }
    }
    for (int a = 0; a < 3; ++a) {
        if (hi[a] - lo[a] > box.range) {
            box.range = hi[a] - lo[a];
            box.axis = a;
        }
    }
    return box;
}

// Splits the box at the pixel-weighted median of its longest axis. Taking the cells in order of
// (coordinate, cell), the first half ends with the coordinate in which half of the box's pixels are
// reached; when that is the last coordinate, the second half is the one last cell alone. The cells
// are partitioned in place, without sorting: the order within a box does not matter.
void Split(std::vector<CellStat>& cells, const Box& box, Box& first, Box& second) {
    const int axis = box.axis;
    std::uint64_t pixels[64] = {};
    int last = -1;
    for (std::size_t i = box.begin; i < box.end; ++i) {
        const int c = cells[i].Coord(axis);
        pixels[c] += cells[i].count;
        last = std::max(last, c);
    }
    std::uint64_t seen = 0;
    int median = 0;
    while (median < last && (seen += pixels[median]) * 2 < box.count) ++median;
    const auto begin = cells.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto end = cells.begin() + static_cast<std::ptrdiff_t>(box.end);
    std::size_t at;
    if (median < last) {
        at = static_cast<std::size_t>(
            std::partition(begin, end, [axis, median](const CellStat& s) { return s.Coord(axis) <= median; }) -
            cells.begin());
    } else {
        // The greatest cell of the last coordinate goes alone, at the end.
        auto greatest = begin;
        for (auto it = begin; it != end; ++it) {
            if (it->Coord(axis) > greatest->Coord(axis) ||
                (it->Coord(axis) == greatest->Coord(axis) && it->cell > greatest->cell))
                greatest = it;
        }
        std::iter_swap(greatest, end - 1);
        at = box.end - 1;
    }
    first = MakeBox(cells, box.begin, at);
    second = MakeBox(cells, at, box.end);
}

bool QuantizeExact(const Picture& picture, int limit, Quantized& out) {
    ColourSet set;
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    const unsigned char* p = picture.pixels.get();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        if (!Transparent(picture, p) && set.Insert(Bgr(p), limit) < 0) return false;
    }
    // Palette in colour order, so the result does not depend on where colours first appear.
    std::vector<std::uint32_t> sorted = set.Colours();
    std::sort(sorted.begin(), sorted.end());
    std::vector<unsigned char> rank(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        rank[static_cast<std::size_t>(set.Find(sorted[i]))] = static_cast<unsigned char>(i);
    }
    out.palette.clear();
    for (std::uint32_t c : sorted) {
        out.palette.push_back(static_cast<unsigned char>(c));
        out.palette.push_back(static_cast<unsigned char>(c >> 8));
        out.palette.push_back(static_cast<unsigned char>(c >> 16));
    }
    p = picture.pixels.get();
    std::uint32_t last = 0xFFFFFFFFu;
    unsigned char lastIndex = 0;
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        if (Transparent(picture, p)) {
            out.indices[i] = static_cast<unsigned char>(out.transparent);
            continue;
        }
        const std::uint32_t c = Bgr(p);
        if (c != last) {
            last = c;
            lastIndex = rank[static_cast<std::size_t>(set.Find(c))];
        }
        out.indices[i] = lastIndex;
    }
    return true;
}

// Nearest palette entry to a colour by squared distance, the lowest index on a tie. Entries are
// searched outward from the colour's green value and a side is left once its green distance alone
// exceeds the best distance found, so the answer is the one of a search over every entry.
class NearestEntry {
public:
    explicit NearestEntry(const std::vector<unsigned char>& palette) : palette_(palette) {
        const int entries = static_cast<int>(palette.size() / 3);
        for (int e = 0; e < entries; ++e) order_.push_back(e);
        std::sort(order_.begin(), order_.end(), [this](int a, int b) {
            return Green(a) != Green(b) ? Green(a) < Green(b) : a < b;
        });
    }
    int Find(const int colour[3]) const {
        const auto start = std::lower_bound(order_.begin(), order_.end(), colour[1],
                                            [this](int e, int green) { return Green(e) < green; });
        int best = -1;
        int bestDistance = 1 << 30;
        auto consider = [&](int e) {
            const unsigned char* q = &palette_[static_cast<std::size_t>(e) * 3];
            const int d0 = colour[0] - q[0], d1 = colour[1] - q[1], d2 = colour[2] - q[2];
            const int distance = d0 * d0 + d1 * d1 + d2 * d2;
            if (distance < bestDistance || (distance == bestDistance && e < best)) {
                bestDistance = distance;
                best = e;
            }
        };
        for (auto it = start; it != order_.end(); ++it) {
            const int dg = Green(*it) - colour[1];
            if (dg * dg > bestDistance) break;
            consider(*it);
        }
        for (auto it = start; it != order_.begin();) {
            --it;
            const int dg = colour[1] - Green(*it);
            if (dg * dg > bestDistance) break;
            consider(*it);
        }
        return best;
    }

private:
    int Green(int e) const { return palette_[static_cast<std::size_t>(e) * 3 + 1]; }
    const std::vector<unsigned char>& palette_;
    std::vector<int> order_;
};

void QuantizeMedianCut(const Picture& picture, int limit, Quantized& out) {
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    // One table over the cells: pixel counts first, then each occupied cell's place in cells, then
    // its palette index.
    std::vector<std::uint32_t> table(kCells, 0);
    const unsigned char* p = picture.pixels.get();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        if (!Transparent(picture, p)) ++table[Cell(p)];
    }
    std::vector<CellStat> cells;
    for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(kCells); ++c) {
        if (table[c] != 0) {
            cells.push_back({c, table[c], {0, 0, 0}});
            table[c] = static_cast<std::uint32_t>(cells.size() - 1);
        }
    }
    p = picture.pixels.get();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        if (Transparent(picture, p)) continue;
        CellStat& s = cells[table[Cell(p)]];
        s.sum[0] += p[0];
        s.sum[1] += p[1];
        s.sum[2] += p[2];
    }

    // Split the box of most pixels times extent until there are enough boxes.
    std::vector<Box> boxes{MakeBox(cells, 0, cells.size())};
    while (static_cast<int>(boxes.size()) < limit) {
        std::size_t best = boxes.size();
        std::uint64_t bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin < 2) continue;
            const std::uint64_t score = boxes[i].count * static_cast<std::uint64_t>(boxes[i].range + 1);
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        if (best == boxes.size()) break;
        Box first{}, second{};
        Split(cells, boxes[best], first, second);
        boxes[best] = first;
        boxes.push_back(second);
    }

    // Each entry is the mean colour of its box's pixels.
    out.palette.clear();
    for (const Box& box : boxes) {
        std::uint64_t sum[3] = {0, 0, 0};
        for (std::size_t i = box.begin; i < box.end; ++i) {
            for (int a = 0; a < 3; ++a) sum[a] += cells[i].sum[a];
        }
        for (int a = 0; a < 3; ++a) out.palette.push_back(static_cast<unsigned char>((sum[a] + box.count / 2) / box.count));
    }

    // Each cell maps to the entry nearest its own mean colour (the lowest index on a tie).
    const NearestEntry nearest(out.palette);
    for (const CellStat& s : cells) {
        int mean[3];
        for (int a = 0; a < 3; ++a) mean[a] = static_cast<int>((s.sum[a] + s.count / 2) / s.count);
        table[s.cell] = static_cast<std::uint32_t>(nearest.Find(mean));
    }
    p = picture.pixels.get();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        out.indices[i] = Transparent(picture, p) ? static_cast<unsigned char>(out.transparent)
                                                 : static_cast<unsigned char>(table[Cell(p)]);
    }
}

}  // namespace

bool Quantize(const Picture& picture, int maxColours, Quantized& out) {
    if (!picture.pixels || picture.bytesPerPixel != 4 || maxColours < 2 || maxColours > 256) return false;
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    out.indices.reset(new (std::nothrow) unsigned char[count]);
    if (!out.indices) return false;
    out.transparent = -1;
    bool anyTransparent = false;
    for (std::size_t i = 0; picture.alpha && i < count && !anyTransparent; ++i) {
        anyTransparent = picture.pixels[i * 4 + 3] < 128;
    }
    const int limit = anyTransparent ? maxColours - 1 : maxColours;
    // The transparent entry follows the palette proper; its index is fixed once the palette is.
    if (anyTransparent) out.transparent = limit;
    if (!QuantizeExact(picture, limit, out)) QuantizeMedianCut(picture, limit, out);
    if (anyTransparent) {
        out.transparent = static_cast<int>(out.palette.size() / 3);
        // Indices were written with the provisional index; move them to the real one.
        if (out.transparent != limit) {
            const unsigned char* p = picture.pixels.get();
            for (std::size_t i = 0; i < count; ++i, p += 4) {
                if (Transparent(picture, p)) out.indices[i] = static_cast<unsigned char>(out.transparent);
            }
        }
        out.palette.insert(out.palette.end(), {0, 0, 0});
    }
    return true;
}

}  // namespace Tarn::Imaging
