// An independent decoder for the test: libavcodec's own JPEG and TIFF decoders.
#include "ImageTestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstring>

namespace TarnTest {
namespace {

// Rounds first and limits afterwards, so 254.6 becomes 255, 288.6 becomes 255 and -3.2 becomes 0.
// A bare cast of 256 would wrap to 0.
unsigned char Clamp(double v) {
    const long r = std::lround(v);
    return static_cast<unsigned char>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

}  // namespace

// Returns packed blue, green, red rows, top row first. An empty frame is the answer to a failed
// step or a pixel format not handled below.
RgbFrame DecodeWithAvcodec(const Bytes& file, bool jpeg) {
    RgbFrame out;
    const AVCodec* codec = avcodec_find_decoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_TIFF);
    if (codec == nullptr) return out;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The chain stops at the first failure and falls through to the shared clean-up, which copes
    // with pointers that are still null.
    if (context != nullptr && packet != nullptr && frame != nullptr && avcodec_open2(context, codec, nullptr) == 0 &&
        av_new_packet(packet, static_cast<int>(file.size())) == 0) {
        std::memcpy(packet->data, file.data(), file.size());
        // The null packet marks the end of input, so a decoder that holds frames back delivers its
        // picture now.
        if (avcodec_send_packet(context, packet) == 0 && avcodec_send_packet(context, nullptr) == 0 &&
            avcodec_receive_frame(context, frame) == 0) {
            const int w = frame->width, h = frame->height;
            const auto format = static_cast<AVPixelFormat>(frame->format);
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
            out = RgbFrame{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)};
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    unsigned char* d = &out.bgr[(static_cast<std::size_t>(y) * w + x) * 3];
                    if (format == AV_PIX_FMT_RGB24 || format == AV_PIX_FMT_RGBA) {
                        const int bytes = format == AV_PIX_FMT_RGB24 ? 3 : 4;
                        // Rows are linesize bytes apart, which can be more than the pixels fill.
                        const unsigned char* s = frame->data[0] + y * frame->linesize[0] + x * bytes;
                        d[0] = s[2];
                        d[1] = s[1];
                        d[2] = s[0];
                    } else if (desc != nullptr && desc->nb_components == 3 && (desc->flags & AV_PIX_FMT_FLAG_PLANAR) &&
                               desc->comp[0].depth == 8 && !(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
                        // Full-range YCbCr of JFIF.
                        const double Y = frame->data[0][y * frame->linesize[0] + x];
                        // Chroma planes may be smaller than the picture. With both shifts at 1,
                        // pixels (6, 4) and (7, 5) share the sample (3, 2).
                        const int cx = x >> desc->log2_chroma_w, cy = y >> desc->log2_chroma_h;
                        const double Cb = frame->data[1][cy * frame->linesize[1] + cx] - 128.0;
                        const double Cr = frame->data[2][cy * frame->linesize[2] + cx] - 128.0;
                        d[0] = Clamp(Y + 1.772 * Cb);
                        d[1] = Clamp(Y - 0.344136 * Cb - 0.714136 * Cr);
                        d[2] = Clamp(Y + 1.402 * Cr);
                    } else {
                        // Drops the partly filled result. Setting y to h ends the outer loop, as
                        // break only leaves the inner one; d is invalid from here on.
                        out = RgbFrame{};
                        y = h;
                        break;
                    }
                }
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return out;
}

}  // namespace TarnTest
