// Colour reduction for palette formats: exact palettes for pictures of few colours, median cut
// otherwise.
#include "platform/posix/ImagingCodecs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#if TARN_IMAGING_SSSE3
#include <tmmintrin.h>
#endif

namespace Tarn::Imaging {
namespace {

constexpr int kCellBits = 5;
constexpr int kSide = 1 << kCellBits;  // cells along each axis
constexpr int kCells = kSide * kSide * kSide;

inline std::uint32_t Bgr(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16);
}

inline bool Transparent(const Picture& picture, const unsigned char* p) { return picture.alpha && p[3] < 128; }

// Calls visit(p, i) for every pixel, top row first: p points at its B, G, R (and A) bytes, i counts
// the pixels.
template <class Visit>
void ForEachPixel(const Picture& picture, Visit&& visit) {
    const int step = picture.bytesPerPixel;
    std::size_t i = 0;
    for (int y = 0; y < picture.height; ++y) {
        const unsigned char* p = picture.Row(y);
        for (int x = 0; x < picture.width; ++x, p += step, ++i) visit(p, i);
    }
}

// Histogram cell of a colour: the top kCellBits bits of B, G and R. Five bits keep the cell tables
// small enough to stay in cache (32768 cells); on noisy camera-like pictures they cost about 0.5 dB
// of PSNR at 320x240 against six bits, and gain about 6 dB at 1920x1080 (the image benchmark
// prints both).
inline std::uint32_t Cell(const unsigned char* p) {
    constexpr int drop = 8 - kCellBits;
    return (static_cast<std::uint32_t>(p[0] >> drop) << (2 * kCellBits)) |
           (static_cast<std::uint32_t>(p[1] >> drop) << kCellBits) | static_cast<std::uint32_t>(p[2] >> drop);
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

// An occupied histogram cell: its code and pixel count, and the place of its pixels' colour sums,
// which are kept apart so that splitting moves 8 bytes a cell.
constexpr int kCodeBits = 3 * kCellBits;
struct CellStat {
    std::uint32_t cell;  // code in the low kCodeBits bits, place of the sums above
    std::uint32_t count;
    std::uint32_t Code() const { return cell & ((1u << kCodeBits) - 1); }
    std::size_t Slot() const { return cell >> kCodeBits; }
    int Coord(int axis) const {
        return static_cast<int>((cell >> (kCellBits * (2 - axis))) & ((1u << kCellBits) - 1));
    }
};

struct Sum {
    std::uint64_t bgr[3];
};

struct Box {
    std::size_t begin, end;  // range of cells
    std::uint64_t count;
    int axis;   // longest axis
    int range;  // its extent in cells
};

// sum / count rounded half up, in 32 bits where the sum allows (the common case, and much faster).
inline int RoundedMean(std::uint64_t sum, std::uint32_t count) {
    const std::uint64_t n = sum + count / 2;
    if (n <= 0xFFFFFFFFu) return static_cast<int>(static_cast<std::uint32_t>(n) / count);
    return static_cast<int>(n / count);
}

// Pixel count and bounds of a set of cells, gathered one cell at a time.
class BoxStats {
public:
    void Add(const CellStat& s) {
        count_ += s.count;
        for (int a = 0; a < 3; ++a) {
            const int c = s.Coord(a);
            lo_[a] = std::min(lo_[a], c);
            hi_[a] = std::max(hi_[a], c);
        }
    }
    Box Make(std::size_t begin, std::size_t end) const {
        Box box{begin, end, count_, 0, 0};
        for (int a = 0; a < 3; ++a) {
            if (hi_[a] - lo_[a] > box.range) {
                box.range = hi_[a] - lo_[a];
                box.axis = a;
            }
        }
        return box;
    }

private:
    std::uint64_t count_ = 0;
    int lo_[3] = {kSide, kSide, kSide}, hi_[3] = {-1, -1, -1};
};

Box MakeBox(const std::vector<CellStat>& cells, std::size_t begin, std::size_t end) {
    BoxStats stats;
    for (std::size_t i = begin; i < end; ++i) stats.Add(cells[i]);
    return stats.Make(begin, end);
}

// Splits the box at the pixel-weighted median of its longest axis. Taking the cells in order of
// (coordinate, cell), the first half ends with the coordinate in which half of the box's pixels are
// reached; when that is the last coordinate, the second half is the one last cell alone. The cells
// are partitioned in place, without sorting: the order within a box does not matter.
void Split(std::vector<CellStat>& cells, const Box& box, Box& first, Box& second) {
    const int axis = box.axis;
    std::uint64_t pixels[kSide] = {};
    int last = -1;
    for (std::size_t i = box.begin; i < box.end; ++i) {
        const int c = cells[i].Coord(axis);
        pixels[c] += cells[i].count;
        last = std::max(last, c);
    }
    std::uint64_t seen = 0;
    int median = 0;
    while (median < last && (seen += pixels[median]) * 2 < box.count) ++median;
    if (median == last) {
        // The greatest cell of the last coordinate goes alone, at the end.
        std::size_t greatest = box.begin;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            const CellStat& s = cells[i];
            const CellStat& g = cells[greatest];
            if (s.Coord(axis) > g.Coord(axis) || (s.Coord(axis) == g.Coord(axis) && s.Code() > g.Code())) greatest = i;
        }
        std::swap(cells[greatest], cells[box.end - 1]);
        first = MakeBox(cells, box.begin, box.end - 1);
        second = MakeBox(cells, box.end - 1, box.end);
        return;
    }
    // Partition by coordinate, gathering each half's statistics on the way.
    BoxStats low, high;
    std::size_t i = box.begin, j = box.end;
    while (true) {
        while (i < j && cells[i].Coord(axis) <= median) low.Add(cells[i++]);
        while (i < j && cells[j - 1].Coord(axis) > median) high.Add(cells[--j]);
        if (i == j) break;
        std::swap(cells[i], cells[j - 1]);
    }
    first = low.Make(box.begin, i);
    second = high.Make(i, box.end);
}

bool QuantizeExact(const Picture& picture, int limit, Quantized& out) {
    ColourSet set;
    for (int y = 0; y < picture.height; ++y) {
        const unsigned char* p = picture.Row(y);
        for (int x = 0; x < picture.width; ++x, p += picture.bytesPerPixel) {
            if (!Transparent(picture, p) && set.Insert(Bgr(p), limit) < 0) return false;
        }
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
    std::uint32_t last = 0xFFFFFFFFu;
    unsigned char lastIndex = 0;
    ForEachPixel(picture, [&](const unsigned char* p, std::size_t i) {
        if (Transparent(picture, p)) {
            out.indices[i] = static_cast<unsigned char>(out.transparent);
            return;
        }
        const std::uint32_t c = Bgr(p);
        if (c != last) {
            last = c;
            lastIndex = rank[static_cast<std::size_t>(set.Find(c))];
        }
        out.indices[i] = lastIndex;
    });
    return true;
}

// Nearest palette entry to a colour by squared distance, the lowest index on a tie. The given entry
// is the answer outright when the colour is nearer to it than half its distance to any other entry
// (then every other entry is farther, by the triangle inequality). Otherwise the search goes outward
// from the colour's green value over the entries in green order; a side is left once its green
// distance alone exceeds the best distance found, so the answer is the one of a search over every
// entry.
class NearestEntry {
public:
    explicit NearestEntry(const std::vector<unsigned char>& palette) {
        const int entries = static_cast<int>(palette.size() / 3);
        for (int e = 0; e < entries; ++e) {
            const unsigned char* q = &palette[static_cast<std::size_t>(e) * 3];
            order_.push_back({q[0], q[1], q[2], e});
        }
        std::sort(order_.begin(), order_.end(),
                  [](const Entry& a, const Entry& b) { return a.g != b.g ? a.g < b.g : a.index < b.index; });
        bgr_.resize(order_.size());
        for (const Entry& e : order_) bgr_[static_cast<std::size_t>(e.index)] = e;
        std::size_t at = 0;
        for (int g = 0; g <= 256; ++g) {
            while (at < order_.size() && order_[at].g < g) ++at;
            first_[static_cast<std::size_t>(g)] = static_cast<std::uint16_t>(at);
        }
        // Each entry's squared distance to its nearest other entry.
        alone_.resize(order_.size());
        for (const Entry& e : bgr_) {
            const int colour[3] = {e.b, e.g, e.r};
            int nearest = std::numeric_limits<int>::max();
            Search(colour, [&](const Entry& other) {
                if (other.index != e.index) nearest = std::min(nearest, Distance(other, colour));
                return nearest;
            });
            alone_[static_cast<std::size_t>(e.index)] = nearest;
        }
    }
    int Find(const int colour[3], int start) const {
        int best = start;
        int bestDistance = Distance(bgr_[static_cast<std::size_t>(start)], colour);
        if (alone_[static_cast<std::size_t>(start)] > 4 * bestDistance) return best;
        Search(colour, [&](const Entry& e) {
            const int distance = Distance(e, colour);
            if (distance < bestDistance || (distance == bestDistance && e.index < best)) {
                bestDistance = distance;
                best = e.index;
            }
            return bestDistance;
        });
        return best;
    }

private:
    struct Entry {
        int b, g, r, index;
    };
    static int Distance(const Entry& e, const int colour[3]) {
        const int d0 = colour[0] - e.b, d1 = colour[1] - e.g, d2 = colour[2] - e.r;
        return d0 * d0 + d1 * d1 + d2 * d2;
    }
    // Calls consider(entry), which returns the best distance so far, for every entry whose green
    // distance alone does not exceed it, outward from the colour's green value.
    template <class Consider>
    void Search(const int colour[3], Consider&& consider) const {
        const std::size_t middle = first_[static_cast<std::size_t>(colour[1])];
        int best = std::numeric_limits<int>::max();
        for (std::size_t i = middle; i < order_.size(); ++i) {
            const int dg = order_[i].g - colour[1];
            if (dg * dg > best) break;
            best = consider(order_[i]);
        }
        for (std::size_t i = middle; i > 0;) {
            --i;
            const int dg = colour[1] - order_[i].g;
            if (dg * dg > best) break;
            best = consider(order_[i]);
        }
    }
    std::vector<Entry> order_;  // by green, then index
    std::vector<Entry> bgr_;    // by index
    std::array<std::uint16_t, 257> first_{};  // by green: the first entry in order_ of at least that green
    std::vector<int> alone_;    // by index
};

// Boxes in the order they are split: most pixels times extent first, the lowest index on a tie.
// Boxes of one cell are never split and are not queued.
class SplitQueue {
public:
    void Push(const std::vector<Box>& boxes, std::size_t index) {
        const Box& box = boxes[index];
        if (box.end - box.begin < 2) return;
        heap_.push_back({box.count * static_cast<std::uint64_t>(box.range + 1), index});
        std::push_heap(heap_.begin(), heap_.end(), Less);
    }
    bool Pop(std::size_t& index) {
        if (heap_.empty()) return false;
        std::pop_heap(heap_.begin(), heap_.end(), Less);
        index = heap_.back().index;
        heap_.pop_back();
        return true;
    }

private:
    struct Item {
        std::uint64_t score;
        std::size_t index;
    };
    static bool Less(const Item& a, const Item& b) { return a.score != b.score ? a.score < b.score : a.index > b.index; }
    std::vector<Item> heap_;
};

// Pixel counts and colour sums of the occupied cells.
struct Histogram {
    std::vector<CellStat> cells;  // in no particular order
    std::vector<Sum> sums;        // by CellStat::Slot
};

// Cell codes of a row of B, G, R pixels; in vectors where the processor has SSSE3.
void RowCellsScalar(const unsigned char* p, int width, std::uint16_t* codes) {
    for (int x = 0; x < width; ++x, p += 3) codes[x] = static_cast<std::uint16_t>(Cell(p));
}

#if TARN_IMAGING_SSSE3
__attribute__((target("ssse3"))) void RowCellsSsse3(const unsigned char* p, int width, std::uint16_t* codes) {
    static_assert(kCellBits == 5);
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xF8));
    // Gathers one channel of 16 pixels from the three 16-byte thirds of their 48 bytes.
    const __m128i b0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m128i r0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    int x = 0;
    for (; x + 16 <= width; x += 16, p += 48) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i b = _mm_and_si128(
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a0, b0), _mm_shuffle_epi8(a1, b1)), _mm_shuffle_epi8(a2, b2)), top);
        const __m128i g = _mm_and_si128(
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a0, g0), _mm_shuffle_epi8(a1, g1)), _mm_shuffle_epi8(a2, g2)), top);
        const __m128i r =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a0, r0), _mm_shuffle_epi8(a1, r1)), _mm_shuffle_epi8(a2, r2));
        // (b >> 3) << 10 | (g >> 3) << 5 | r >> 3 in 16-bit lanes.
        const __m128i low = _mm_or_si128(
            _mm_or_si128(_mm_slli_epi16(_mm_unpacklo_epi8(b, zero), 7), _mm_slli_epi16(_mm_unpacklo_epi8(g, zero), 2)),
            _mm_srli_epi16(_mm_unpacklo_epi8(r, zero), 3));
        const __m128i high = _mm_or_si128(
            _mm_or_si128(_mm_slli_epi16(_mm_unpackhi_epi8(b, zero), 7), _mm_slli_epi16(_mm_unpackhi_epi8(g, zero), 2)),
            _mm_srli_epi16(_mm_unpackhi_epi8(r, zero), 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + x), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + x + 8), high);
    }
    RowCellsScalar(p, width - x, codes + x);
}
#endif

class RowCells {
public:
    explicit RowCells(int width) : codes_(static_cast<std::size_t>(width)) {}
    const std::uint16_t* operator()(const unsigned char* p) {
        const int width = static_cast<int>(codes_.size());
#if TARN_IMAGING_SSSE3
        if (HasSsse3()) {
            RowCellsSsse3(p, width, codes_.data());
            return codes_.data();
        }
#endif
        RowCellsScalar(p, width, codes_.data());
        return codes_.data();
    }

private:
    std::vector<std::uint16_t> codes_;
};

// Calls visit(code, p) for every opaque pixel, row by row; before each row, row(width).
template <int Step, bool Alpha, class Row, class Visit>
void EachCell(const Picture& picture, Row&& row, Visit&& visit) {
    for (int y = 0; y < picture.height; ++y) {
        row(picture.width);
        const unsigned char* p = picture.Row(y);
        for (int x = 0; x < picture.width; ++x, p += Step) {
            if (!Alpha || p[3] >= 128) visit(Cell(p), p);
        }
    }
}

template <class Row, class Visit>
void EachCell(const Picture& picture, Row&& row, Visit&& visit) {
    if (picture.bytesPerPixel == 3) {
        RowCells cells(picture.width);
        for (int y = 0; y < picture.height; ++y) {
            row(picture.width);
            const unsigned char* p = picture.Row(y);
            const std::uint16_t* codes = cells(p);
            for (int x = 0; x < picture.width; ++x, p += 3) visit(codes[x], p);
        }
    } else if (picture.alpha) {
        EachCell<4, true>(picture, row, visit);
    } else {
        EachCell<4, false>(picture, row, visit);
    }
}

// Each pixel's index: its cell's entry, or the transparent one.
template <bool Alpha>
void MapPixels(const Picture& picture, const unsigned char* entryOf, unsigned char transparent, unsigned char* out) {
    for (int y = 0; y < picture.height; ++y) {
        const unsigned char* p = picture.Row(y);
        for (int x = 0; x < picture.width; ++x, p += 4) {
            *out++ = Alpha && p[3] < 128 ? transparent : entryOf[Cell(p)];
        }
    }
}

void MapPixels(const Picture& picture, const unsigned char* entryOf, unsigned char transparent, unsigned char* out) {
    if (picture.bytesPerPixel == 3) {
        RowCells cells(picture.width);
        for (int y = 0; y < picture.height; ++y, out += picture.width) {
            const std::uint16_t* codes = cells(picture.Row(y));
            for (int x = 0; x < picture.width; ++x) out[x] = entryOf[codes[x]];
        }
    } else if (picture.alpha) {
        MapPixels<true>(picture, entryOf, transparent, out);
    } else {
        MapPixels<false>(picture, entryOf, transparent, out);
    }
}

// 32-bit sums, for up to kChunk pixels at a time (255 kChunk < 2^32).
struct Acc {
    std::uint32_t count, bgr[3];
};
constexpr std::size_t kChunk = std::size_t{1} << 24;

// Small pictures: the cells in order of first appearance, found through a table of 16-bit places,
// so that only the cells met are ever cleared or visited.
void SparseHistogram(const Picture& picture, Histogram& out) {
    std::vector<std::uint16_t> place(kCells, 0);  // 1 + index in acc; 0 for a cell not met
    std::vector<Acc> acc;
    acc.reserve(std::min<std::size_t>(kCells, static_cast<std::size_t>(picture.width) * picture.height));
    EachCell(picture, [](int) {}, [&](std::uint32_t c, const unsigned char* p) {
        std::uint32_t at = place[c];
        if (at == 0) {
            acc.push_back(Acc{0, {0, 0, 0}});
            at = place[c] = static_cast<std::uint16_t>(acc.size());
            out.cells.push_back({c | ((at - 1) << kCodeBits), 0});
        }
        Acc& s = acc[at - 1];
        ++s.count;
        s.bgr[0] += p[0];
        s.bgr[1] += p[1];
        s.bgr[2] += p[2];
    });
    out.sums.resize(acc.size());
    for (std::size_t i = 0; i < acc.size(); ++i) {
        out.cells[i].count = acc[i].count;
        out.sums[i] = Sum{{acc[i].bgr[0], acc[i].bgr[1], acc[i].bgr[2]}};
    }
}

// Larger pictures: a table of every cell, folded into 64-bit totals after each chunk of pixels in
// pictures of more than kChunk.
void DenseHistogram(const Picture& picture, Histogram& out) {
    std::vector<Acc> acc(kCells, Acc{0, {0, 0, 0}});
    std::vector<Sum> totals;  // only for pictures of more than kChunk pixels
    std::vector<std::uint64_t> counts;
    std::size_t inChunk = 0;
    auto fold = [&] {
        if (totals.empty()) {
            totals.assign(kCells, Sum{{0, 0, 0}});
            counts.assign(kCells, 0);
        }
        for (std::size_t c = 0; c < acc.size(); ++c) {
            counts[c] += acc[c].count;
            for (int a = 0; a < 3; ++a) totals[c].bgr[a] += acc[c].bgr[a];
            acc[c] = Acc{0, {0, 0, 0}};
        }
        inChunk = 0;
    };
    // Rows are at most kMaxDimension < kChunk pixels: a chunk ends between rows.
    static_assert(kMaxDimension < kChunk);
    EachCell(
        picture,
        [&](int width) {
            if (inChunk + static_cast<std::size_t>(width) > kChunk) fold();
            inChunk += static_cast<std::size_t>(width);
        },
        [&](std::uint32_t c, const unsigned char* p) {
            Acc& s = acc[c];
            ++s.count;
            s.bgr[0] += p[0];
            s.bgr[1] += p[1];
            s.bgr[2] += p[2];
        });
    if (!totals.empty()) fold();
    for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(kCells); ++c) {
        const std::uint64_t n = totals.empty() ? acc[c].count : counts[c];
        if (n == 0) continue;
        // A cell's count fits 32 bits: pictures have at most kMaxPixels pixels.
        static_assert(kMaxPixels <= 0xFFFFFFFFu);
        out.cells.push_back({c | (static_cast<std::uint32_t>(out.sums.size()) << kCodeBits), static_cast<std::uint32_t>(n)});
        out.sums.push_back(totals.empty() ? Sum{{acc[c].bgr[0], acc[c].bgr[1], acc[c].bgr[2]}} : totals[c]);
    }
}

// Below this many pixels the sparse histogram is the faster.
constexpr std::size_t kSparsePixels = std::size_t{1} << 16;

void QuantizeMedianCut(const Picture& picture, int limit, Quantized& out) {
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    Histogram histogram;
    if (pixels < kSparsePixels) {
        SparseHistogram(picture, histogram);
    } else {
        DenseHistogram(picture, histogram);
    }
    std::vector<CellStat>& cells = histogram.cells;
    const std::vector<Sum>& sums = histogram.sums;

    // Split the box of most pixels times extent until there are enough boxes.
    std::vector<Box> boxes{MakeBox(cells, 0, cells.size())};
    SplitQueue queue;
    queue.Push(boxes, 0);
    std::size_t best = 0;
    while (static_cast<int>(boxes.size()) < limit && queue.Pop(best)) {
        Box first{}, second{};
        Split(cells, boxes[best], first, second);
        boxes[best] = first;
        boxes.push_back(second);
        queue.Push(boxes, best);
        queue.Push(boxes, boxes.size() - 1);
    }

    // Each entry is the mean colour of its box's pixels.
    out.palette.clear();
    for (const Box& box : boxes) {
        std::uint64_t sum[3] = {0, 0, 0};
        for (std::size_t i = box.begin; i < box.end; ++i) {
            const Sum& s = sums[cells[i].Slot()];
            for (int a = 0; a < 3; ++a) sum[a] += s.bgr[a];
        }
        for (int a = 0; a < 3; ++a) out.palette.push_back(static_cast<unsigned char>((sum[a] + box.count / 2) / box.count));
    }

    // Each cell maps to the entry nearest its own mean colour (the lowest index on a tie); its own
    // box's entry is the first guess.
    const NearestEntry nearest(out.palette);
    std::vector<unsigned char> entryOf(kCells, 0);
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
            const CellStat& c = cells[i];
            const Sum& s = sums[c.Slot()];
            int mean[3];
            for (int a = 0; a < 3; ++a) mean[a] = RoundedMean(s.bgr[a], c.count);
            entryOf[c.Code()] = static_cast<unsigned char>(nearest.Find(mean, static_cast<int>(b)));
        }
    }
    MapPixels(picture, entryOf.data(), static_cast<unsigned char>(out.transparent), out.indices.get());
}

}  // namespace

bool Quantize(const Picture& picture, int maxColours, Quantized& out) {
    if (picture.top == nullptr || (picture.bytesPerPixel != 4 && (picture.bytesPerPixel != 3 || picture.alpha)) ||
        maxColours < 2 || maxColours > 256)
        return false;
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    out.indices.reset(new (std::nothrow) unsigned char[count]);
    if (!out.indices) return false;
    out.transparent = -1;
    bool anyTransparent = false;
    for (int y = 0; picture.alpha && y < picture.height && !anyTransparent; ++y) {
        const unsigned char* p = picture.Row(y);
        for (int x = 0; x < picture.width && !anyTransparent; ++x, p += 4) anyTransparent = p[3] < 128;
    }
    const int limit = anyTransparent ? maxColours - 1 : maxColours;
    // The transparent entry follows the palette proper; its index is fixed once the palette is.
    if (anyTransparent) out.transparent = limit;
    if (!QuantizeExact(picture, limit, out)) QuantizeMedianCut(picture, limit, out);
    if (anyTransparent) {
        out.transparent = static_cast<int>(out.palette.size() / 3);
        // Indices were written with the provisional index; move them to the real one.
        if (out.transparent != limit) {
            ForEachPixel(picture, [&](const unsigned char* p, std::size_t i) {
                if (Transparent(picture, p)) out.indices[i] = static_cast<unsigned char>(out.transparent);
            });
        }
        out.palette.insert(out.palette.end(), {0, 0, 0});
    }
    return true;
}

}  // namespace Tarn::Imaging
