// PNG reader and writer of the imaging layer, on libpng.
#include "platform/posix/ImagingCodecs.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace Tarn::Imaging {
namespace {

// Decodes a PNG held in memory into a four-byte-per-pixel picture, and encodes a picture as PNG to
// a descriptor. DecodePng and EncodePng create and destroy the libpng structs and own the row
// pointers, while DecodeInto and EncodeFrom set the jump point and run the libpng calls. Any
// libpng error, including one raised by the read or write callbacks, comes back through OnError to
// that jump point and becomes a status. The outer function then still runs its cleanup, because
// nothing it owns lives in the frame that was jumped out of.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

void WriteData(png_structp png, png_bytep data, png_size_t length) {
    if (!static_cast<FdWriter*>(png_get_io_ptr(png))->Write(data, length)) png_error(png, "write failed");
}

void FlushData(png_structp) {}

// Row pointers into the picture, top row first.
bool RowPointers(Picture& picture, std::unique_ptr<png_bytep[]>& rows) {
    rows.reset(new (std::nothrow) png_bytep[static_cast<std::size_t>(picture.height)]);
    if (!rows) return false;
    for (int y = 0; y < picture.height; ++y) rows[y] = picture.Row(y);
    return true;
}

// Deflate turns at most two bits into 258 bytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// Compressed data handed to the decoder at a time.
constexpr std::size_t kPiece = 1 << 14;

// The state of one decode by libpng's progressive reader. The file is handed over chunk by chunk
// (the image data in pieces), and no more once the last row has come: data after it, surplus
// compressed data or further chunks, is never read.
struct Decoder {
    std::size_t size = 0;
    Picture* picture = nullptr;
    Status status = UnknownImageFormat;  // of the header: Ok once the picture is allocated
    bool interlaced = false;
    std::uint64_t rowsExpected = 0;
    std::uint64_t rowsSeen = 0;
    bool Done() const { return status == Ok && rowsSeen == rowsExpected; }
};

// The bytes of the image data before filtering, pass by pass: what the compressed data must hold.
std::uint64_t RawSize(png_uint_32 width, png_uint_32 height, int bitsPerPixel, bool interlaced, std::uint64_t& rows) {
    std::uint64_t bytes = 0;
    rows = 0;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const std::uint64_t w = interlaced ? PNG_PASS_COLS(width, pass) : width;
        const std::uint64_t h = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (w == 0 || h == 0) continue;  // libpng skips empty passes
        rows += h;
        bytes += h * (1 + (w * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8);
    }
    return bytes;
}

void OnInfo(png_structp png, png_infop info) {
    auto* d = static_cast<Decoder*>(png_get_progressive_ptr(png));
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!PictureSizeAllowed(width, height)) png_error(png, "picture too large");
    d->interlaced = interlace != PNG_INTERLACE_NONE;
    const int bitsPerPixel = depth * png_get_channels(png, info);
    if (RawSize(width, height, bitsPerPixel, d->interlaced, d->rowsExpected) / kMaxInflateRatio > d->size) {
        png_error(png, "more image data than the file can hold");
    }

    // Every kind of PNG to 8-bit B, G, R, A.
    png_set_strip_16(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparency) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected row size");
    if (!d->picture->Allocate(static_cast<int>(width), static_cast<int>(height))) {
        d->status = OutOfMemory;
        png_error(png, "out of memory");
    }
    d->picture->alpha = transparency || (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    d->status = Ok;
}

// Rows of an interlaced image arrive pass by pass, each holding that pass's columns.
void OnRow(png_structp png, png_bytep row, png_uint_32 number, int pass) {
    auto* d = static_cast<Decoder*>(png_get_progressive_ptr(png));
    if (row == nullptr || d->status != Ok || d->rowsSeen == d->rowsExpected) return;
    Picture& picture = *d->picture;
    ++d->rowsSeen;
    if (!d->interlaced) {
        if (number < static_cast<png_uint_32>(picture.height)) {
            std::memcpy(picture.Row(static_cast<int>(number)), row, picture.Stride());
        }
        return;
    }
    const png_uint_32 y = PNG_ROW_FROM_PASS_ROW(number, pass);
    if (y >= static_cast<png_uint_32>(picture.height)) return;
    unsigned char* out = picture.Row(static_cast<int>(y));
    const png_uint_32 columns = PNG_PASS_COLS(static_cast<png_uint_32>(picture.width), pass);
    for (png_uint_32 i = 0; i < columns; ++i) {
        std::memcpy(out + static_cast<std::size_t>(PNG_COL_FROM_PASS_COL(i, pass)) * 4, row + i * 4, 4);
    }
}

std::uint32_t Be32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Hands the file to the reader until the last row has come; false when the file ends first.
// Kept free of objects with destructors: libpng's errors jump out of it.
bool Feed(png_structp png, png_infop info, Decoder& d, const unsigned char* data, std::size_t size) {
    if (setjmp(png_jmpbuf(png))) return d.Done();  // damage after the last row is not looked at
    auto* bytes = const_cast<png_bytep>(data);
    std::size_t at = size < 8 ? size : 8;  // the signature goes with the first chunk
    std::size_t from = 0;
    while (from < size && !d.Done()) {
        // A chunk: length, type, data, CRC. Others are handed over whole, as libpng wants them;
        // the image data in pieces, so that reading can stop soon after the last row.
        std::size_t end = size;
        bool imageData = false;
        if (size - at >= 8) {
            const std::uint64_t length = Be32(data + at);
            imageData = std::memcmp(data + at + 4, "IDAT", 4) == 0;
            end = static_cast<std::size_t>(std::min<std::uint64_t>(size, at + 12 + length));
        }
        while (from < end && !d.Done()) {
            const std::size_t n = imageData ? std::min(kPiece, end - from) : end - from;
            png_process_data(png, info, bytes + from, n);
            from += n;
        }
        at = end;
    }
    return d.Done();
}

Status DecodeInto(png_structp png, png_infop info, Decoder& decoder, const unsigned char* data, std::size_t size) {
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_set_progressive_read_fn(png, &decoder, OnInfo, OnRow, nullptr);
    if (Feed(png, info, decoder, data, size)) return Ok;
    return decoder.status == OutOfMemory ? OutOfMemory : UnknownImageFormat;
}

Status EncodeFrom(png_structp png, png_infop info, FdWriter& out, const Picture& picture,
                  std::unique_ptr<png_bytep[]>& rows) {
    if (setjmp(png_jmpbuf(png))) return out.Failed() ? Win32Error : GenericError;
    png_set_write_fn(png, &out, WriteData, FlushData);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 picture.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Both transformations follow png_write_info because png_set_filler depends on the colour type
    // libpng has stored by then. They describe the rows in memory, not the file header.
    png_set_bgr(png);
    if (!picture.alpha && picture.bytesPerPixel == 4) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drop the opaque alpha
    png_write_image(png, rows.get());
    png_write_end(png, nullptr);
    return Ok;
}

}  // namespace

Status DecodePng(const unsigned char* data, std::size_t size, Picture& picture) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr) return OutOfMemory;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return OutOfMemory;
    }
    Picture decoded;
    Decoder decoder;
    decoder.size = size;
    decoder.picture = &decoded;
    const Status status = DecodeInto(png, info, decoder, data, size);
    png_destroy_read_struct(&png, &info, nullptr);
    if (status == Ok) picture = std::move(decoded);
    return status;
}

Status EncodePng(const Picture& picture, int fd) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr) return OutOfMemory;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return OutOfMemory;
    }
    FdWriter out(fd);
    std::unique_ptr<png_bytep[]> rows;
    // The cast only serves RowPointers, which takes a mutable picture; libpng reads these rows and
    // does not write to them.
    Status status = out.Failed() || !RowPointers(const_cast<Picture&>(picture), rows) ? OutOfMemory : Ok;
    if (status == Ok) status = EncodeFrom(png, info, out, picture, rows);
    png_destroy_write_struct(&png, &info);
    // Success is reported only once the writer has flushed as well.
    if (status == Ok && !out.Flush()) status = Win32Error;
    return status;
}

}  // namespace Tarn::Imaging
