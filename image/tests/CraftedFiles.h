// Image files made byte by byte for the decoder tests: indexed and run-length BMP (with a small RLE
// encoder and a model of how a stream paints the picture), PNG with stored deflate blocks, JPEG
// with one-code Huffman tables, GIF with fixed-width LZW codes, and a minimal TIFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace TarnTest::Crafted {

using Bytes = std::vector<unsigned char>;

inline void Le16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void Le32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void Be16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}
inline void Be32(Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// ---------------------------------------------------------------------------------------------
// BMP

// Palette entries as B, G, R; none of them white, so that a skipped pixel composed over white
// stands out.
inline Bytes TestPalette(int entries) {
    Bytes p;
    for (int i = 0; i < entries; ++i) {
        p.push_back(static_cast<unsigned char>((i * 37 + 11) % 240));
        p.push_back(static_cast<unsigned char>((i * 91 + 5) % 240));
        p.push_back(static_cast<unsigned char>((i * 53 + 100) % 240));
    }
    return p;
}

// A BMP file with a 40-byte header, a colour table of palette.size() / 3 entries and the given
// pixel data; height > 0 is bottom-up.
inline Bytes BmpFile(int width, int height, int bits, std::uint32_t compression, const Bytes& palette,
                     const Bytes& pixels) {
    const std::uint32_t colours = static_cast<std::uint32_t>(palette.size() / 3);
    const std::uint32_t offset = 14 + 40 + colours * 4;
    Bytes f{'B', 'M'};
    Le32(f, offset + static_cast<std::uint32_t>(pixels.size()));
    Le32(f, 0);
    Le32(f, offset);
    Le32(f, 40);
    Le32(f, static_cast<std::uint32_t>(width));
    Le32(f, static_cast<std::uint32_t>(height));
    Le16(f, 1);
    Le16(f, static_cast<std::uint32_t>(bits));
    Le32(f, compression);
    Le32(f, static_cast<std::uint32_t>(pixels.size()));
    Le32(f, 2835);
    Le32(f, 2835);
    Le32(f, colours);
    Le32(f, 0);
    for (std::size_t i = 0; i < colours; ++i) {
        f.insert(f.end(), palette.begin() + static_cast<std::ptrdiff_t>(i * 3),
                 palette.begin() + static_cast<std::ptrdiff_t>(i * 3 + 3));
        f.push_back(0);
    }
    Append(f, pixels);
    return f;
}

// A picture of palette indices, rows bottom-up as a BMP stores them; -1 marks a pixel that a
// run-length stream skipped.
struct Indexed {
    int width = 0;
    int height = 0;
    std::vector<int> index;  // row 0 is the bottom row
    int& At(int x, int y) { return index[static_cast<std::size_t>(y) * width + x]; }
    int At(int x, int y) const { return index[static_cast<std::size_t>(y) * width + x]; }
};

// The same picture uncompressed (BI_RGB) at 4 or 8 bits; skipped pixels take index 0.
inline Bytes UncompressedBmp(const Indexed& p, int bits, const Bytes& palette) {
    const std::size_t stride = (static_cast<std::size_t>(p.width) * bits + 31) / 32 * 4;
    Bytes pixels(stride * static_cast<std::size_t>(p.height), 0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const int v = p.At(x, y) < 0 ? 0 : p.At(x, y);
            unsigned char& b = pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * bits / 8];
            b = static_cast<unsigned char>(bits == 8 ? v : (x % 2 == 0 ? (b & 0x0F) | (v << 4) : (b & 0xF0) | v));
        }
    }
    return BmpFile(p.width, p.height, bits, 0, palette, pixels);
}

// One element of a run-length stream.
struct RleOp {
    enum Kind { Run, Absolute, EndOfLine, EndOfBitmap, Delta, Raw } kind;
    int count = 0;            // Run: pixels
    std::vector<int> values;  // Run: one index (two alternating ones in RLE4); Absolute: the indices
    int dx = 0, dy = 0;       // Delta
    Bytes raw;                // Raw: bytes as they are (damage)
};
inline RleOp Run(int count, int a, int b = -1) { return {RleOp::Run, count, {a, b < 0 ? a : b}, 0, 0, {}}; }
// At least three indices: a count of 1 or 2 would be an escape.
inline RleOp Absolute(std::vector<int> values) { return {RleOp::Absolute, 0, std::move(values), 0, 0, {}}; }
inline RleOp EndOfLine() { return {RleOp::EndOfLine, 0, {}, 0, 0, {}}; }
inline RleOp EndOfBitmap() { return {RleOp::EndOfBitmap, 0, {}, 0, 0, {}}; }
inline RleOp Delta(int dx, int dy) { return {RleOp::Delta, 0, {}, dx, dy, {}}; }
inline RleOp Raw(Bytes bytes) { return {RleOp::Raw, 0, {}, 0, 0, std::move(bytes)}; }

// The stream of a list of elements: absolute runs padded to 16 bits as the format asks.
inline Bytes RleStream(const std::vector<RleOp>& ops, bool rle4) {
    Bytes s;
    for (const RleOp& op : ops) {
        switch (op.kind) {
            case RleOp::Run:
                s.push_back(static_cast<unsigned char>(op.count));
                s.push_back(static_cast<unsigned char>(rle4 ? (op.values[0] << 4) | op.values[1] : op.values[0]));
                break;
            case RleOp::Absolute: {
                s.push_back(0);
                s.push_back(static_cast<unsigned char>(op.values.size()));
                Bytes data;
                for (std::size_t i = 0; i < op.values.size(); ++i) {
                    if (!rle4) {
                        data.push_back(static_cast<unsigned char>(op.values[i]));
                    } else if (i % 2 == 0) {
                        data.push_back(static_cast<unsigned char>(op.values[i] << 4));
                    } else {
                        data.back() = static_cast<unsigned char>(data.back() | op.values[i]);
                    }
                }
                if (data.size() % 2 != 0) data.push_back(0);
                Append(s, data);
                break;
            }
            case RleOp::EndOfLine: s.insert(s.end(), {0, 0}); break;
            case RleOp::EndOfBitmap: s.insert(s.end(), {0, 1}); break;
            case RleOp::Delta:
                s.insert(s.end(), {0, 2, static_cast<unsigned char>(op.dx), static_cast<unsigned char>(op.dy)});
                break;
            case RleOp::Raw: Append(s, op.raw); break;
        }
    }
    return s;
}

// How a valid stream paints a picture: the reference the decoder is held to. Pixels it never
// reaches stay -1. An RLE8 run repeats its first index, an RLE4 run alternates both.
inline Indexed Paint(int width, int height, const std::vector<RleOp>& ops, bool rle4) {
    Indexed p{width, height, std::vector<int>(static_cast<std::size_t>(width) * height, -1)};
    int x = 0, y = 0;
    for (const RleOp& op : ops) {
        switch (op.kind) {
            case RleOp::Run:
                for (int i = 0; i < op.count; ++i) p.At(x++, y) = op.values[rle4 ? static_cast<std::size_t>(i % 2) : 0];
                break;
            case RleOp::Absolute:
                for (int v : op.values) p.At(x++, y) = v;
                break;
            case RleOp::EndOfLine:
                x = 0;
                ++y;
                break;
            case RleOp::Delta:
                x += op.dx;
                y += op.dy;
                break;
            default: return p;
        }
    }
    return p;
}

// A run-length encoder: per row, runs of three or more equal pixels (at most 255) as encoded runs,
// what lies between as absolute runs (three or more pixels, at most 255) or short encoded runs;
// an end of line after every row but the last, then the end of the bitmap.
inline std::vector<RleOp> RleEncode(const Indexed& p) {
    std::vector<RleOp> ops;
    for (int y = 0; y < p.height; ++y) {
        std::vector<int> literal;
        auto flush = [&] {
            for (std::size_t at = 0; at < literal.size();) {
                const std::size_t n = std::min<std::size_t>(255, literal.size() - at);
                if (n >= 3) {
                    ops.push_back(Absolute(std::vector<int>(literal.begin() + static_cast<std::ptrdiff_t>(at),
                                                            literal.begin() + static_cast<std::ptrdiff_t>(at + n))));
                } else {
                    for (std::size_t i = 0; i < n; ++i) ops.push_back(Run(1, literal[at + i]));
                }
                at += n;
            }
            literal.clear();
        };
        for (int x = 0; x < p.width;) {
            int same = 1;
            while (x + same < p.width && same < 255 && p.At(x + same, y) == p.At(x, y)) ++same;
            if (same >= 3) {
                flush();
                ops.push_back(Run(same, p.At(x, y)));
            } else {
                for (int i = 0; i < same; ++i) literal.push_back(p.At(x + i, y));
            }
            x += same;
        }
        flush();
        if (y + 1 < p.height) ops.push_back(EndOfLine());
    }
    ops.push_back(EndOfBitmap());
    return ops;
}

// ---------------------------------------------------------------------------------------------
// Checksums

inline std::uint32_t Crc32(const unsigned char* p, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline std::uint32_t Adler32(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// ---------------------------------------------------------------------------------------------
// PNG

inline void PngChunk(Bytes& f, const char* type, const Bytes& data, bool goodCrc = true) {
    Be32(f, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = f.size();
    f.insert(f.end(), type, type + 4);
    Append(f, data);
    const std::uint32_t crc = Crc32(f.data() + start, f.size() - start);
    Be32(f, goodCrc ? crc : ~crc);
}

// Stored deflate blocks of the data; the last one final unless more blocks follow.
inline Bytes StoredBlocks(const Bytes& data, bool final) {
    Bytes z;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
        const bool last = final && at + n == data.size();
        z.push_back(last ? 1 : 0);
        Le16(z, static_cast<std::uint32_t>(n));
        Le16(z, static_cast<std::uint32_t>(~n & 0xFFFF));
        z.insert(z.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < data.size());
    return z;
}

// A zlib stream of the data in stored blocks.
inline Bytes Zlib(const Bytes& data) {
    Bytes z{0x78, 0x01};
    Append(z, StoredBlocks(data, true));
    Be32(z, Adler32(data));
    return z;
}

// The filtered image data (filter 0 on every row) of an 8-bit RGB picture given as packed R, G, B
// rows, Adam7 passes one after another when interlaced.
inline Bytes PngRawRows(int width, int height, const Bytes& rgb, bool interlaced) {
    static const int kX0[] = {0, 4, 0, 2, 0, 1, 0}, kDx[] = {8, 8, 4, 4, 2, 2, 1};
    static const int kY0[] = {0, 0, 4, 0, 2, 0, 1}, kDy[] = {8, 8, 8, 4, 4, 2, 2};
    Bytes raw;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const int x0 = interlaced ? kX0[pass] : 0, dx = interlaced ? kDx[pass] : 1;
        const int y0 = interlaced ? kY0[pass] : 0, dy = interlaced ? kDy[pass] : 1;
        if (x0 >= width) continue;  // an empty pass has no rows at all
        for (int y = y0; y < height; y += dy) {
            raw.push_back(0);
            for (int x = x0; x < width; x += dx) {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
                raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(at), rgb.begin() + static_cast<std::ptrdiff_t>(at + 3));
            }
        }
    }
    return raw;
}

inline Bytes PngHeader(std::uint32_t width, std::uint32_t height, int depth, int colourType, bool interlaced) {
    Bytes f{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Be32(ihdr, width);
    Be32(ihdr, height);
    ihdr.insert(ihdr.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colourType), 0, 0,
                             static_cast<unsigned char>(interlaced ? 1 : 0)});
    PngChunk(f, "IHDR", ihdr);
    return f;
}

// ---------------------------------------------------------------------------------------------
// JPEG: one 8-bit grey component, tables with a single one-bit code (DC difference 0, end of
// block), so that every block is one bit in a sequential scan and in a first DC scan, and a first
// AC scan of one end-of-block run of one block per block.

inline Bytes JpegHead(int width, int height, bool progressive) {
    Bytes f{0xFF, 0xD8};
    f.insert(f.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});  // quantisation table 0: all ones
    f.insert(f.end(), 64, 1);
    f.insert(f.end(), {0xFF, static_cast<unsigned char>(progressive ? 0xC2 : 0xC0), 0x00, 0x0B, 0x08});
    Be16(f, static_cast<std::uint32_t>(height));
    Be16(f, static_cast<std::uint32_t>(width));
    f.insert(f.end(), {0x01, 0x01, 0x11, 0x00});
    for (unsigned char tableClass : {0x00, 0x10}) {  // DC then AC table 0: one code of one bit, symbol 0
        f.insert(f.end(), {0xFF, 0xC4, 0x00, 0x14, tableClass, 1});
        f.insert(f.end(), 15, 0);
        f.push_back(0);
    }
    return f;
}

// A scan of the component over spectral band ss..se, with entropy data of the given bits, each a
// zero bit, padded with ones.
inline void JpegScan(Bytes& f, int ss, int se, std::size_t zeroBits) {
    f.insert(f.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, static_cast<unsigned char>(ss),
                       static_cast<unsigned char>(se), 0x00});
    const std::size_t bytes = (zeroBits + 7) / 8;
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::size_t used = std::min<std::size_t>(8, zeroBits - i * 8);
        f.push_back(static_cast<unsigned char>(0xFF >> used));  // zero bits first, one bits after
    }
}

inline void JpegEnd(Bytes& f) { f.insert(f.end(), {0xFF, 0xD9}); }

// A progressive grey picture (every pixel 128) of one DC scan and scans - 1 AC scans.
inline Bytes ProgressiveJpeg(int width, int height, int scans) {
    Bytes f = JpegHead(width, height, true);
    const std::size_t blocks = static_cast<std::size_t>((width + 7) / 8) * static_cast<std::size_t>((height + 7) / 8);
    JpegScan(f, 0, 0, blocks);
    for (int i = 1; i < scans; ++i) JpegScan(f, 1, 63, blocks);
    JpegEnd(f);
    return f;
}

// ---------------------------------------------------------------------------------------------
// GIF: 2-bit codes (four colours), LZW with a clear code before every two pixel codes so that the
// codes stay 3 bits wide.

struct GifImage {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
};

inline Bytes GifHead(int screenWidth, int screenHeight, const GifImage& image) {
    Bytes f{'G', 'I', 'F', '8', '9', 'a'};
    Le16(f, static_cast<std::uint32_t>(screenWidth));
    Le16(f, static_cast<std::uint32_t>(screenHeight));
    f.insert(f.end(), {0x81, 0, 0});  // a global table of four colours
    f.insert(f.end(), {10, 20, 30, 200, 40, 60, 70, 180, 90, 250, 250, 5});
    f.push_back(0x2C);
    Le16(f, static_cast<std::uint32_t>(image.left));
    Le16(f, static_cast<std::uint32_t>(image.top));
    Le16(f, static_cast<std::uint32_t>(image.width));
    Le16(f, static_cast<std::uint32_t>(image.height));
    f.push_back(image.interlaced ? 0x40 : 0);
    f.push_back(2);  // LZW minimum code size
    return f;
}

// The LZW data of the pixels in sub-blocks; with finish, the end code, the block terminator and
// the trailer follow.
inline void GifPixels(Bytes& f, const std::vector<int>& pixels, bool finish) {
    Bytes packed;
    std::uint32_t bits = 0;
    int count = 0;
    auto code = [&](std::uint32_t c) {
        bits |= c << count;
        count += 3;
        while (count >= 8) {
            packed.push_back(static_cast<unsigned char>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % 2 == 0) code(4);  // clear
        code(static_cast<std::uint32_t>(pixels[i]));
    }
    if (finish) code(5);
    if (count > 0) packed.push_back(static_cast<unsigned char>(bits));
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
        f.push_back(static_cast<unsigned char>(n));
        f.insert(f.end(), packed.begin() + static_cast<std::ptrdiff_t>(at), packed.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    if (finish) f.insert(f.end(), {0, 0x3B});
}

// ---------------------------------------------------------------------------------------------
// TIFF: 8-bit grey in one strip, uncompressed.

inline Bytes GreyTiff(std::uint32_t width, std::uint32_t height, const Bytes& pixels) {
    Bytes f{'I', 'I', 42, 0};
    Le32(f, 8);
    const std::uint32_t entries = 9;
    const std::uint32_t dataAt = 8 + 2 + entries * 12 + 4;
    Le16(f, entries);
    auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
        Le16(f, tag);
        Le16(f, type);
        Le32(f, 1);
        if (type == 3) {
            Le16(f, value);
            Le16(f, 0);
        } else {
            Le32(f, value);
        }
    };
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);  // black is zero
    entry(273, 4, dataAt);
    entry(277, 3, 1);
    entry(278, 4, height);
    entry(279, 4, width * height);
    Le32(f, 0);
    Append(f, pixels);
    return f;
}

}  // namespace TarnTest::Crafted
