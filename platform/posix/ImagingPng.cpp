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

struct Reader {
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
};

void ReadData(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // Position never passes size, so the subtraction cannot wrap: with size 100 and position 90, a
    // request for 20 bytes exceeds the 10 left. png_error does not return, so the copy is not
    // reached.
    if (length > reader->size - reader->position) png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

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

// The work of DecodePng that may jump out; kept free of objects with destructors.
Status DecodeInto(png_structp png, png_infop info, Reader& reader, Picture& picture,
                  std::unique_ptr<png_bytep[]>& rows) {
    // Must come before the first call that can fail. The picture and rows are references to the
    // caller's objects, so a jump leaks neither.
    if (setjmp(png_jmpbuf(png))) return UnknownImageFormat;
    png_set_read_fn(png, &reader, ReadData);
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!PictureSizeAllowed(width, height)) return UnknownImageFormat;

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
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The rows handed to libpng are laid out for four bytes per pixel, so a 100-pixel row must
    // come to exactly 400 bytes; any other layout is refused before pixels are written.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) return UnknownImageFormat;

    if (!picture.Allocate(static_cast<int>(width), static_cast<int>(height))) return OutOfMemory;
    if (!RowPointers(picture, rows)) return OutOfMemory;
    png_read_image(png, rows.get());
    png_read_end(png, nullptr);
    // A palette image has no alpha bit in its colour type, so its transparency shows only through
    // the tRNS chunk.
    picture.alpha = transparency || (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    return Ok;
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
    Reader reader{data, size, 0};
    std::unique_ptr<png_bytep[]> rows;
    Picture decoded;
    const Status status = DecodeInto(png, info, reader, decoded, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    // The caller's picture is replaced only on success; a file that breaks off halfway leaves it
    // as it was.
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
