// GIF reader and writer of the imaging layer, on giflib. The reader takes the first image of the
// file, placed on its logical screen; the writer quantises to at most 256 colours.
#include "platform/posix/ImagingCodecs.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Tarn::Imaging {
namespace {

// Reads a GIF from memory and writes one to a descriptor by plugging two callbacks into giflib:
// ReadInput copies from the caller's bytes, WriteOutput passes data to an FdWriter. Decoding
// paints onto a private canvas and hands it over only on success. Encoding first reduces the
// picture to a palette and indices, then writes screen, transparency control and rows in that
// order. Closer owns the giflib handle in both directions, and the Reader or FdWriter behind the
// handle must outlive it.
constexpr int kMaxGifDimension = 65535;

// Reached through gif->UserData. position starts at 0 and cannot pass size, because ReadInput
// limits each copy to what is left.
struct Reader {
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
};

// Near the end it returns fewer bytes than asked for, which giflib takes as a read error: with 10
// bytes left, a request for 255 copies 10 and returns 10.
int ReadInput(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    if (length <= 0) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(length), reader->size - reader->position);
    std::memcpy(out, reader->data + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

// giflib compares the result with length, so returning 0 reports a failed write.
int WriteOutput(GifFileType* gif, const GifByteType* data, int length) {
    return static_cast<FdWriter*>(gif->UserData)->Write(data, static_cast<std::size_t>(length)) ? length : 0;
}

// Closes the handle on whichever path leaves the scope. giflib has separate close functions for
// reading and writing, and encoder must match the way the handle was opened. Setting gif to null
// disarms it.
struct Closer {
    GifFileType* gif;
    bool encoder;
    ~Closer() {
        int error = 0;
        if (gif == nullptr) return;
        if (encoder) {
            EGifCloseFile(gif, &error);
        } else {
            DGifCloseFile(gif, &error);
        }
    }
};

// Rows of an interlaced image in file order: four passes.
constexpr int kPassStart[] = {0, 4, 2, 1};
constexpr int kPassStep[] = {8, 8, 4, 2};

// LZW codes are at most 12 bits and stand for at most 4096 pixels each.
constexpr std::uint64_t kMaxPixelsPerByte = 4096 * 8 / 12 + 1;

// The number of rows to decode, in file order, until the last of the first visible ones has come.
std::uint64_t RowsToDecode(int height, bool interlaced, int visible) {
    if (!interlaced) return static_cast<std::uint64_t>(visible);
    std::uint64_t before = 0, last = 0;
    for (int pass = 0; pass < 4; ++pass) {
        const int start = kPassStart[pass], step = kPassStep[pass];
        const int rows = start < height ? (height - 1 - start) / step + 1 : 0;
        const int seen = start < visible ? (visible - 1 - start) / step + 1 : 0;
        if (seen > 0) last = before + static_cast<std::uint64_t>(seen);
        before += static_cast<std::uint64_t>(rows);
    }
    return last;
}

// Reads the first image onto a transparent canvas of the screen's size. The image is clipped to
// the screen before it is decoded: decoding stops after its last visible row, an image of which
// nothing is visible is refused, and so is one that would take more decoding than the largest
// picture (the columns past the screen's edge cannot be skipped) or more pixels than its data can
// hold.
Status ReadFirstImage(GifFileType* gif, const Reader& reader, Picture& picture) {
    if (!PictureSizeAllowed(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                            static_cast<std::uint64_t>(std::max(gif->SHeight, 0)))) {
        return UnknownImageFormat;
    }
    int transparent = -1;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif, &type) != GIF_OK) return UnknownImageFormat;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return UnknownImageFormat;
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                transparent = (block[1] & 1) != 0 ? block[4] : -1;
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return UnknownImageFormat;
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) return UnknownImageFormat;
            const GifImageDesc& desc = gif->Image;
            const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
            if (map == nullptr || desc.Width <= 0 || desc.Height <= 0 || desc.Width > kMaxGifDimension ||
                desc.Height > kMaxGifDimension || desc.Left < 0 || desc.Top < 0) {
                return UnknownImageFormat;
            }
            if (desc.Left >= gif->SWidth || desc.Top >= gif->SHeight) return UnknownImageFormat;  // nothing visible
            const int visibleRows = std::min(desc.Height, gif->SHeight - desc.Top);
            const std::uint64_t rows = RowsToDecode(desc.Height, desc.Interlace, visibleRows);
            const std::uint64_t decoded = rows * static_cast<std::uint64_t>(desc.Width);
            if (decoded > kMaxPixels || decoded / kMaxPixelsPerByte > reader.size - reader.position) {
                return UnknownImageFormat;
            }
            if (!picture.Allocate(gif->SWidth, gif->SHeight)) return OutOfMemory;
            std::memset(picture.pixels.get(), 0, picture.Stride() * static_cast<std::size_t>(picture.height));
            std::unique_ptr<GifPixelType[]> line(new (std::nothrow) GifPixelType[static_cast<std::size_t>(desc.Width)]);
            if (!line) return OutOfMemory;
            const int visibleColumns = std::min(desc.Width, gif->SWidth - desc.Left);
            const int passes = desc.Interlace ? 4 : 1;
            bool anyTransparent = false;
            std::uint64_t done = 0;
            for (int pass = 0; pass < passes && done < rows; ++pass) {
                const int start = desc.Interlace ? kPassStart[pass] : 0;
                const int step = desc.Interlace ? kPassStep[pass] : 1;
                for (int row = start; row < desc.Height && done < rows; row += step, ++done) {
                    if (DGifGetLine(gif, line.get(), desc.Width) != GIF_OK) return UnknownImageFormat;
                    if (row >= visibleRows) continue;
                    unsigned char* d = picture.Row(desc.Top + row) + static_cast<std::size_t>(desc.Left) * 4;
                    for (int i = 0; i < visibleColumns; ++i, d += 4) {
                        const int index = line[static_cast<std::size_t>(i)];
                        if (index == transparent || index >= map->ColorCount) {
                            anyTransparent = true;
                            continue;
                        }
                        const GifColorType& c = map->Colors[index];
                        d[0] = c.Blue;
                        d[1] = c.Green;
                        d[2] = c.Red;
                        d[3] = 255;
                    }
                }
            }
            // Pixels of the screen the image does not cover stay transparent.
            const bool covers = desc.Left == 0 && desc.Top == 0 && desc.Width >= picture.width &&
                                desc.Height >= picture.height;
            picture.alpha = anyTransparent || !covers;
            return Ok;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    return UnknownImageFormat;  // no image in the file
}

Status WriteImage(GifFileType* gif, const Picture& picture, const Quantized& quantized) {
    const int entries = static_cast<int>(quantized.palette.size() / 3);
    int size = 2;
    while (size < entries) size *= 2;
    std::vector<GifColorType> colours(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (int i = 0; i < entries; ++i) {
        const unsigned char* p = &quantized.palette[static_cast<std::size_t>(i) * 3];
        colours[static_cast<std::size_t>(i)] = GifColorType{p[2], p[1], p[0]};
    }
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    if (map == nullptr) return OutOfMemory;
    const bool transparency = quantized.transparent >= 0;
    EGifSetGifVersion(gif, transparency);
    int result = EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map);
    GifFreeMapObject(map);  // the screen description keeps its own copy
    if (result != GIF_OK) return Win32Error;
    if (transparency) {
        const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(quantized.transparent)};
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_OK) return Win32Error;
    }
    if (EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr) != GIF_OK) return Win32Error;
    // The whole image in one call where its pixel count fits the call's int, else row by row.
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    if (pixels <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return EGifPutLine(gif, quantized.indices.get(), static_cast<int>(pixels)) == GIF_OK ? Ok : Win32Error;
    }
    for (int y = 0; y < picture.height; ++y) {
        GifPixelType* row = quantized.indices.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
        if (EGifPutLine(gif, row, picture.width) != GIF_OK) return Win32Error;
    }
    return Ok;
}

}  // namespace

Status DecodeGif(const unsigned char* data, std::size_t size, Picture& picture) {
    Reader reader{data, size, 0};
    int error = 0;
    Closer closer{DGifOpen(&reader, ReadInput, &error), false};
    if (closer.gif == nullptr) return UnknownImageFormat;
    Picture decoded;
    const Status status = ReadFirstImage(closer.gif, reader, decoded);
    if (status == Ok) picture = std::move(decoded);
    return status;
}

Status EncodeGif(const Picture& picture, int fd) {
    if (picture.width > kMaxGifDimension || picture.height > kMaxGifDimension) return ValueOverflow;
    Quantized quantized;
    if (!Quantize(picture, 256, quantized)) return OutOfMemory;
    FdWriter out(fd);
    if (out.Failed()) return OutOfMemory;
    int error = 0;
    Status status;
    {
        Closer closer{EGifOpen(&out, WriteOutput, &error), true};
        if (closer.gif == nullptr) return OutOfMemory;
        status = WriteImage(closer.gif, picture, quantized);
        if (status == Ok) {
            // Closing writes the trailer; report its failure too.
            GifFileType* gif = closer.gif;
            closer.gif = nullptr;
            if (EGifCloseFile(gif, &error) != GIF_OK) status = Win32Error;
        }
    }
    if (status == Ok && !out.Flush()) status = Win32Error;
    return status;
}

}  // namespace Tarn::Imaging
