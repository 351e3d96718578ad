// JPEG reader and writer of the imaging layer, on libjpeg-turbo.
#include "platform/posix/ImagingCodecs.h"

#include <cstdio>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace Tarn::Imaging {
namespace {

constexpr int kQuality = 90;
constexpr std::size_t kOutputBuffer = 1 << 16;
// Working memory libjpeg may take for one decode (progressive files keep every coefficient).
constexpr long kMaxDecoderMemory = 1L << 30;
// Scans a file may have: each one is a pass over the coefficient blocks of its components, which
// costs however little data the scan holds. Encoders write about ten. Beyond the count, a large
// picture may take at most 64 passes over each of its blocks on the average (small ones, below
// the free visits, only the count).
constexpr int kMaxScans = 500;
constexpr std::uint64_t kMaxPassesPerBlock = 64;
constexpr std::uint64_t kFreeBlockVisits = std::uint64_t{1} << 20;

// base must stay the first member: libjpeg holds only a pointer to it, and OnError casts that back
// to the whole structure.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

struct Progress {
    jpeg_progress_mgr base;
    int scan = 0;                // the scan last counted
    std::uint64_t visits = 0;    // blocks of the scans so far
};

// libjpeg requires that error_exit does not return. The function that called setjmp must still be
// running, so library calls that may fail belong inside it.
[[noreturn]] void OnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
// Replaces the default handler, which prints to stderr.
void OnMessage(j_common_ptr) {}

// Warnings that mean lost picture data refuse the file: the decoder would fill in grey. Others
// (extraneous bytes before a marker, unknown markers and the like) are passed over.
void OnEmit(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:       // premature end of the file
        case JWRN_HIT_MARKER:     // premature end of a data segment
        case JWRN_HUFF_BAD_CODE:  // corrupt entropy-coded data
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:    // a restart marker missing: data was lost
            OnError(cinfo);
        default: break;
    }
}

// Called before each row of blocks the decoder reads, and once a new scan has begun.
void OnProgress(j_common_ptr common) {
    if (!common->is_decompressor) return;
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* progress = reinterpret_cast<Progress*>(cinfo->progress);
    if (cinfo->input_scan_number == progress->scan) return;
    progress->scan = cinfo->input_scan_number;
    if (progress->scan > kMaxScans) OnError(common);
    auto blocks = [](const jpeg_component_info* c) {
        return static_cast<std::uint64_t>(c->width_in_blocks) * c->height_in_blocks;
    };
    for (int i = 0; i < cinfo->comps_in_scan; ++i) progress->visits += blocks(cinfo->cur_comp_info[i]);
    std::uint64_t all = 0;
    for (int i = 0; i < cinfo->num_components; ++i) all += blocks(&cinfo->comp_info[i]);
    if (progress->visits > kMaxPassesPerBlock * all + kFreeBlockVisits) OnError(common);
}

void InstallErrors(jpeg_common_struct* cinfo, ErrorManager& errors) {
    // jpeg_std_error fills in the whole table, so the replacements have to come after it.
    cinfo->err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.output_message = OnMessage;
    errors.base.emit_message = OnEmit;
}

// As in ErrorManager, base comes first so that the callbacks can cast cinfo->dest back to this
// type.
struct Destination {
    jpeg_destination_mgr base;
    FdWriter* out;
    unsigned char buffer[kOutputBuffer];
};

void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->base.next_output_byte = d->buffer;
    d->base.free_in_buffer = kOutputBuffer;
}

// Runs when the buffer is full. By libjpeg's convention the whole buffer is written, whatever
// free_in_buffer says, and both fields are reset; TRUE lets compression go on.
boolean EmptyBuffer(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!d->out->Write(d->buffer, kOutputBuffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
    d->base.next_output_byte = d->buffer;
    d->base.free_in_buffer = kOutputBuffer;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    // Writes just the used part: with 65000 bytes free, 65536 - 65000 = 536 bytes remain.
    if (!d->out->Write(d->buffer, kOutputBuffer - d->base.free_in_buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// A sequential Huffman-coded file spends at least two bits on each 8x8 block of its full-size
// component (a DC code and an end-of-block code): the blocks it declares must fit in the file.
bool DeclaredSizeFits(const jpeg_decompress_struct& cinfo, std::size_t size) {
    if (cinfo.progressive_mode || cinfo.arith_code) return true;
    const std::uint64_t blocks = (static_cast<std::uint64_t>(cinfo.image_width) + 7) / 8 *
                                 ((static_cast<std::uint64_t>(cinfo.image_height) + 7) / 8);
    return blocks / 4 <= size;
}

Status DecodeInto(jpeg_decompress_struct& cinfo, ErrorManager& errors, Progress& progress, const unsigned char* data,
                  std::size_t size, Picture& picture) {
    if (setjmp(errors.jump)) return UnknownImageFormat;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    progress.base.progress_monitor = OnProgress;
    cinfo.progress = &progress.base;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return UnknownImageFormat;
    if (!PictureSizeAllowed(cinfo.image_width, cinfo.image_height) || !DeclaredSizeFits(cinfo, size)) {
        return UnknownImageFormat;
    }
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4) return UnknownImageFormat;
    if (!picture.Allocate(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height))) {
        return OutOfMemory;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture.Row(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return Ok;
}

Status EncodeFrom(jpeg_compress_struct& cinfo, ErrorManager& errors, Destination& destination,
                  const Picture& picture) {
    // Tells a failed write to the descriptor from an error of libjpeg itself.
    if (setjmp(errors.jump)) return destination.out->Failed() ? Win32Error : GenericError;
    jpeg_create_compress(&cinfo);
    // Set after the create call, which clears the structure apart from its error handler and
    // client data.
    cinfo.dest = &destination.base;
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = picture.bytesPerPixel;
    cinfo.in_color_space = picture.bytesPerPixel == 3 ? JCS_EXT_BGR : JCS_EXT_BGRX;  // JPEG has no alpha
    // The defaults depend on in_color_space, so that must be set already; the quality comes
    // afterwards because this call resets it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(picture.Row(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return Ok;
}

}  // namespace

Status DecodeJpeg(const unsigned char* data, std::size_t size, Picture& picture) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    Progress progress{};
    InstallErrors(reinterpret_cast<jpeg_common_struct*>(&cinfo), errors);
    Picture decoded;
    const Status status = DecodeInto(cinfo, errors, progress, data, size, decoded);
    jpeg_destroy_decompress(&cinfo);
    if (status == Ok) picture = std::move(decoded);
    return status;
}

Status EncodeJpeg(const Picture& picture, int fd) {
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    InstallErrors(reinterpret_cast<jpeg_common_struct*>(&cinfo), errors);
    FdWriter out(fd);
    if (out.Failed()) return OutOfMemory;
    std::unique_ptr<Destination> destination(new (std::nothrow) Destination);
    if (!destination) return OutOfMemory;
    destination->base.init_destination = InitDestination;
    destination->base.empty_output_buffer = EmptyBuffer;
    destination->base.term_destination = TermDestination;
    destination->out = &out;
    Status status = EncodeFrom(cinfo, errors, *destination, picture);
    jpeg_destroy_compress(&cinfo);
    // Finishing the compression only hands the last bytes to the buffered writer, so a write error
    // may first show here.
    if (status == Ok && !out.Flush()) status = Win32Error;
    return status;
}

}  // namespace Tarn::Imaging
