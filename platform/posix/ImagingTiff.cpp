// TIFF reader and writer of the imaging layer, on libtiff. Pictures are written as 8-bit RGB
// (RGBA for a picture with transparency), LZW-compressed with horizontal differencing.
#include "platform/posix/ImagingCodecs.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#if TARN_IMAGING_SSSE3
#include <tmmintrin.h>
#endif

namespace Tarn::Imaging {
namespace {

// Largest single allocation libtiff may make for one file.
constexpr tmsize_t kMaxSingleAlloc = tmsize_t{1} << 28;

// Messages go nowhere: the layer reports failures only through its status.
int Silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Owns the libtiff open options. The member initialiser runs before the constructor body, so a
// failed allocation shows as a null pointer, which users must check before opening a file. Copying
// is deleted because two owners would free the same options twice.
struct Options {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    Options() {
        if (options == nullptr) return;
        TIFFOpenOptionsSetErrorHandlerExtR(options, Silent, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, Silent, nullptr);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAlloc);
    }
    ~Options() {
        if (options != nullptr) TIFFOpenOptionsFree(options);
    }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
};

// Read cursor over the caller's bytes, which it does not own. Position may lie beyond size after
// an absolute seek; ReadProc then delivers nothing.
struct MemoryFile {
    const unsigned char* data;
    toff_t size;
    toff_t position;
};

// Gives a short count at the end instead of failing: with 10 bytes left, a request for 20 returns
// 10 and the next one returns 0.
tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t length) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (length <= 0 || file->position >= file->size) return 0;
    const toff_t n = std::min<toff_t>(static_cast<toff_t>(length), file->size - file->position);
    std::memcpy(out, file->data + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = file->position;
    else if (whence == SEEK_END) base = file->size;
    else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
    // Offsets are unsigned: a move before the start wraps and is refused below.
    const toff_t target = base + offset;
    // Moving by -5 from position 20 wraps round to 15 and is accepted, while -20 from position 10
    // becomes a huge number and is refused. Absolute seeks may go past the end.
    if (target > file->size && whence != SEEK_SET) return static_cast<toff_t>(-1);
    file->position = target;
    return target;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
// The file is already in memory: libtiff reads strips in place instead of copying them out. It only
// reads through the mapping (strips it must change, such as bit-reversed ones, are copied first).
int MapProc(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<unsigned char*>(file->data);
    *size = file->size;
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// Whether the picture is 8-bit R, G, B (and unassociated alpha) in strips of interleaved samples, top
// row first: such files are decoded strip by strip straight into the picture. Anything else
// (palettes, grey, 16-bit, YCbCr, tiles, other orientations) goes through libtiff's RGBA reader.
bool PlainRgb(TIFF* tif, std::uint16_t& samples) {
    std::uint16_t bits = 0, photometric = 0, planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFIsTiled(tif) || TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 ||
        photometric != PHOTOMETRIC_RGB)
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (bits != 8 || planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT) return false;
    if (samples == 3) return extraCount == 0;
    return samples == 4 && extraCount == 1 && extra != nullptr && extra[0] == EXTRASAMPLE_UNASSALPHA;
}

// One row of R, G, B samples stored as differences from the pixel before (horizontal prediction),
// summed up into B, G, R, A pixels; in vectors where the processor has SSSE3.
void UndoPredictionScalar(const unsigned char* from, int width, unsigned char* to, unsigned char last[3]) {
    unsigned r = last[0], g = last[1], b = last[2];
    for (int x = 0; x < width; ++x, from += 3, to += 4) {
        r += from[0];
        g += from[1];
        b += from[2];
        to[0] = static_cast<unsigned char>(b);
        to[1] = static_cast<unsigned char>(g);
        to[2] = static_cast<unsigned char>(r);
        to[3] = 255;
    }
    last[0] = static_cast<unsigned char>(r);
    last[1] = static_cast<unsigned char>(g);
    last[2] = static_cast<unsigned char>(b);
}

#if TARN_IMAGING_SSSE3
// Reads 16 bytes for each 12 it uses: the row must be followed by 4 readable bytes.
__attribute__((target("ssse3"))) void UndoPredictionSsse3(const unsigned char* from, int width, unsigned char* to) {
    const __m128i toBgra = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i lastPixel = _mm_setr_epi8(9, 10, 11, 9, 10, 11, 9, 10, 11, 9, 10, 11, -1, -1, -1, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i carry = _mm_setzero_si128();  // the pixel before, in each of the four places
    int x = 0;
    for (; x + 4 <= width; x += 4, from += 12, to += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 3));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 6));
        v = _mm_add_epi8(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(_mm_shuffle_epi8(v, toBgra), opaque));
        carry = _mm_shuffle_epi8(v, lastPixel);
    }
    alignas(16) unsigned char last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), carry);
    UndoPredictionScalar(from, width - x, to, last);
}
#endif

void UndoPrediction(const unsigned char* from, int width, unsigned char* to) {
#if TARN_IMAGING_SSSE3
    if (HasSsse3()) {
        UndoPredictionSsse3(from, width, to);
        return;
    }
#endif
    unsigned char last[3] = {0, 0, 0};
    UndoPredictionScalar(from, width, to, last);
}

// Decodes a PlainRgb file into the picture's B, G, R, A rows. Horizontal prediction of R, G, B files
// is undone here, in the same pass as the change of channel order, instead of by libtiff.
bool ReadPlainRgb(TIFF* tif, std::uint16_t samples, Picture& picture) {
    std::uint16_t predictor = PREDICTOR_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    const bool predicted = samples == 3 && predictor == PREDICTOR_HORIZONTAL;
    if (predicted && TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_NONE) != 1) return false;
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const std::uint32_t height = static_cast<std::uint32_t>(picture.height);
    rowsPerStrip = std::min(std::max(rowsPerStrip, 1u), height);
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * samples;
    const tmsize_t stripBytes = static_cast<tmsize_t>(rowBytes * rowsPerStrip);
    if (TIFFStripSize(tif) != stripBytes) return false;
    // 16 bytes beyond the strip for the vector reads of UndoPrediction.
    std::unique_ptr<unsigned char[]> strip(new (std::nothrow) unsigned char[static_cast<std::size_t>(stripBytes) + 16]);
    if (!strip) return false;
    bool translucent = false;
    for (std::uint32_t top = 0; top < height; top += rowsPerStrip) {
        const std::uint32_t rows = std::min(rowsPerStrip, height - top);
        const tmsize_t wanted = static_cast<tmsize_t>(rowBytes * rows);
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, top, 0), strip.get(), wanted) != wanted) return false;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const unsigned char* from = strip.get() + rowBytes * r;
            unsigned char* to = picture.Row(static_cast<int>(top + r));
            if (predicted) {
                UndoPrediction(from, picture.width, to);
            } else if (samples == 3) {
                libyuv::RAWToARGB(from, 0, to, 0, picture.width, 1);
            } else {
                libyuv::ABGRToARGB(from, 0, to, 0, picture.width, 1);
                for (int x = 0; x < picture.width && !translucent; ++x) translucent = from[x * 4 + 3] != 255;
            }
        }
    }
    picture.alpha = translucent;
    return true;
}

// Whether the file can hold the pixel data it declares, for the compressions whose largest ratio is
// known (none, PackBits, LZW, Deflate); others (fax, JPEG and the rest) are not checked.
bool DeclaredSizeFits(TIFF* tif, std::uint32_t width, std::uint32_t height, std::size_t size) {
    std::uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    std::uint64_t ratio;
    switch (compression) {
        case COMPRESSION_NONE: ratio = 1; break;
        case COMPRESSION_PACKBITS: ratio = 64; break;       // 2 bytes for a run of 128
        case COMPRESSION_LZW: ratio = 4096 * 8 / 9; break;  // a code of 9 bits or more for up to 4096 bytes
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: ratio = 1032; break;       // 2 bits for 258 bytes
        default: return true;
    }
    // Rows of whole bytes, at least the bits of every sample.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bits * samples + 7) / 8;
    return rowBytes * height / ratio <= size;
}

}  // namespace

Status DecodeTiff(const unsigned char* data, std::size_t size, Picture& picture) {
    Options options;
    if (options.options == nullptr) return OutOfMemory;
    MemoryFile file{data, static_cast<toff_t>(size), 0};
    TIFF* tif = TIFFClientOpenExt("memory", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                  UnmapProc, options.options);
    if (tif == nullptr) return UnknownImageFormat;
    Status status = UnknownImageFormat;
    std::uint32_t width = 0, height = 0;
    char message[1024];
    Picture decoded;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 &&
        PictureSizeAllowed(width, height) && DeclaredSizeFits(tif, width, height, size) &&
        TIFFRGBAImageOK(tif, message) == 1) {
        std::uint16_t samples = 0;
        if (!decoded.Allocate(static_cast<int>(width), static_cast<int>(height))) {
            status = OutOfMemory;
        } else if (PlainRgb(tif, samples)) {
            if (ReadPlainRgb(tif, samples, decoded)) status = Ok;
        } else if (TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<std::uint32_t*>(decoded.pixels.get()),
                                             ORIENTATION_TOPLEFT, 0) == 1) {
            // R, G, B, A in memory to B, G, R, A, pixel by pixel in place.
            const int stride = static_cast<int>(decoded.Stride());
            libyuv::ABGRToARGB(decoded.pixels.get(), stride, decoded.pixels.get(), stride, decoded.width,
                               decoded.height);
            // libtiff delivers colours premultiplied by alpha; pictures hold them straight.
            unsigned char* p = decoded.pixels.get();
            const std::size_t count = static_cast<std::size_t>(width) * height;
            for (std::size_t i = 0; i < count; ++i, p += 4) {
                const unsigned a = p[3];
                if (a == 255) continue;
                decoded.alpha = true;
                for (int c = 0; c < 3; ++c) {
                    p[c] = a == 0 ? 0 : static_cast<unsigned char>(std::min(255u, (p[c] * 255u + a / 2) / a));
                }
            }
            status = Ok;
        }
    }
    TIFFClose(tif);
    if (status == Ok) picture = std::move(decoded);
    return status;
}

// Takes over the descriptor: it is closed here if opening fails, and by TIFFClose afterwards. The
// caller must not close it again.
Status EncodeTiff(const Picture& picture, int fd, const char* name) {
    Options options;
    if (options.options == nullptr) {
        ::close(fd);
        return OutOfMemory;
    }
    TIFF* tif = TIFFFdOpenExt(fd, name, "w", options.options);
    if (tif == nullptr) {
        ::close(fd);
        return Win32Error;
    }
    const int samples = picture.alpha ? 4 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * samples;
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowBytes]);
    bool ok = row != nullptr;
    // Order matters: the predictor tag is known to libtiff only once LZW is selected, and the
    // default strip size is worked out from the width, depth and sample count set before it. The
    // first failure skips the rest.
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(picture.width)) == 1 &&
         TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.height)) == 1 &&
         TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1 && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) == 1 &&
         TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1 &&
         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
         TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1 &&
         TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1 &&
         TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) == 1 &&
         TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) == 1;
    if (ok && picture.alpha) {
        // Pictures hold straight alpha, so the fourth sample is declared unassociated and the
        // colours go out unmultiplied.
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra) == 1;
    }
    // Rows go out in ascending order, as compressed strips need. Each is converted into the
    // scratch row, leaving the picture untouched; strides can be 0 because each conversion covers
    // a single row.
    for (int y = 0; ok && y < picture.height; ++y) {
        if (picture.alpha) {
            libyuv::ARGBToABGR(picture.Row(y), 0, row.get(), 0, picture.width, 1);
        } else if (picture.bytesPerPixel == 3) {
            libyuv::RAWToRGB24(picture.Row(y), 0, row.get(), 0, picture.width, 1);  // the same swap of B and R
        } else {
            libyuv::ARGBToRAW(picture.Row(y), 0, row.get(), 0, picture.width, 1);
        }
        ok = TIFFWriteScanline(tif, row.get(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
    // The flush stands first in the expression so that it runs even after an earlier failure.
    // TIFFClose returns nothing, so this is the last point where a write error can be noticed.
    ok = TIFFFlush(tif) == 1 && ok;
    TIFFClose(tif);  // closes the descriptor
    return ok ? Ok : Win32Error;
}

}  // namespace Tarn::Imaging
