// The video codec registry on POSIX: the video decoders and encoders of the system's FFmpeg
// (libavcodec), each named by the handler code under which Video for Windows files carry it.
// Codecs that have no such code (still-image formats, game and container-specific formats) are
// not listed; a code that several libavcodec codecs share (a decoder and its encoder, hardware
// variants) is listed once, where it first appears in libavcodec's own order.
//
// libavcodec and the hundred shared objects it brings are loaded on the first call, not with the
// library: a program that never asks for the codec list does not pay for them at start-up. Only the
// headers are used at build time; without libavcodec on the system the list is empty.
#include "platform/VideoCodecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <vector>

namespace Tarn::Platform {
namespace {

// Answers indexed queries for the video codecs that the linked libavcodec offers. The first valid
// query makes Installed run Enumerate, which walks libavcodec's codec list, translates each video
// codec through HandlerOf and keeps the distinct codes; later queries read that stored list. Codes
// are packed with the first character in the lowest byte, so "H264" becomes 0x34363248. A codec
// without a table entry is left out, so adding one to the list means adding a row to kHandlers.
constexpr std::uint32_t Fourcc(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24);
}

// Ties a libavcodec id to the one code reported for it. Ids should appear once in the table, since
// the lookup stops at the first match.
struct Handler {
    AVCodecID id;
    std::uint32_t code;
};

// The usual handler code of each codec in AVI files.
constexpr Handler kHandlers[] = {
    {AV_CODEC_ID_H264, Fourcc("H264")},       {AV_CODEC_ID_HEVC, Fourcc("HEVC")},
    {AV_CODEC_ID_MPEG4, Fourcc("FMP4")},      {AV_CODEC_ID_MSMPEG4V1, Fourcc("MPG4")},
    {AV_CODEC_ID_MSMPEG4V2, Fourcc("MP42")},  {AV_CODEC_ID_MSMPEG4V3, Fourcc("DIV3")},
    {AV_CODEC_ID_WMV1, Fourcc("WMV1")},       {AV_CODEC_ID_WMV2, Fourcc("WMV2")},
    {AV_CODEC_ID_WMV3, Fourcc("WMV3")},       {AV_CODEC_ID_VC1, Fourcc("WVC1")},
    {AV_CODEC_ID_H261, Fourcc("H261")},       {AV_CODEC_ID_H263, Fourcc("H263")},
    {AV_CODEC_ID_H263I, Fourcc("I263")},      {AV_CODEC_ID_MJPEG, Fourcc("MJPG")},
    {AV_CODEC_ID_LJPEG, Fourcc("LJPG")},      {AV_CODEC_ID_JPEGLS, Fourcc("MJLS")},
    {AV_CODEC_ID_MPEG1VIDEO, Fourcc("mpg1")}, {AV_CODEC_ID_MPEG2VIDEO, Fourcc("mpg2")},
    {AV_CODEC_ID_DVVIDEO, Fourcc("dvsd")},    {AV_CODEC_ID_HUFFYUV, Fourcc("HFYU")},
    {AV_CODEC_ID_FFVHUFF, Fourcc("FFVH")},    {AV_CODEC_ID_FFV1, Fourcc("FFV1")},
    {AV_CODEC_ID_CINEPAK, Fourcc("cvid")},    {AV_CODEC_ID_MSVIDEO1, Fourcc("MSVC")},
    {AV_CODEC_ID_INDEO2, Fourcc("RT21")},     {AV_CODEC_ID_INDEO3, Fourcc("IV31")},
    {AV_CODEC_ID_INDEO4, Fourcc("IV41")},     {AV_CODEC_ID_INDEO5, Fourcc("IV50")},
    {AV_CODEC_ID_VP3, Fourcc("VP31")},        {AV_CODEC_ID_VP5, Fourcc("VP50")},
    {AV_CODEC_ID_VP6, Fourcc("VP60")},        {AV_CODEC_ID_VP6F, Fourcc("VP6F")},
    {AV_CODEC_ID_VP6A, Fourcc("VP6A")},       {AV_CODEC_ID_VP7, Fourcc("VP70")},
    {AV_CODEC_ID_VP8, Fourcc("VP80")},        {AV_CODEC_ID_VP9, Fourcc("VP90")},
    {AV_CODEC_ID_AV1, Fourcc("AV01")},        {AV_CODEC_ID_THEORA, Fourcc("theo")},
    {AV_CODEC_ID_FLV1, Fourcc("FLV1")},       {AV_CODEC_ID_SNOW, Fourcc("SNOW")},
    {AV_CODEC_ID_ASV1, Fourcc("ASV1")},       {AV_CODEC_ID_ASV2, Fourcc("ASV2")},
    {AV_CODEC_ID_DIRAC, Fourcc("drac")},      {AV_CODEC_ID_DNXHD, Fourcc("AVdn")},
    {AV_CODEC_ID_CAVS, Fourcc("CAVS")},       {AV_CODEC_ID_JPEG2000, Fourcc("MJ2C")},
    {AV_CODEC_ID_LAGARITH, Fourcc("LAGS")},   {AV_CODEC_ID_UTVIDEO, Fourcc("ULRG")},
    {AV_CODEC_ID_MAGICYUV, Fourcc("MAGY")},   {AV_CODEC_ID_CLLC, Fourcc("CLLC")},
    {AV_CODEC_ID_ZMBV, Fourcc("ZMBV")},       {AV_CODEC_ID_TSCC, Fourcc("tscc")},
    {AV_CODEC_ID_TSCC2, Fourcc("TSC2")},      {AV_CODEC_ID_FRAPS, Fourcc("FPS1")},
    {AV_CODEC_ID_QPEG, Fourcc("QPEG")},       {AV_CODEC_ID_WNV1, Fourcc("WNV1")},
    {AV_CODEC_ID_AASC, Fourcc("AASC")},       {AV_CODEC_ID_LOCO, Fourcc("LOCO")},
    {AV_CODEC_ID_MSZH, Fourcc("MSZH")},       {AV_CODEC_ID_ZLIB, Fourcc("ZLIB")},
    {AV_CODEC_ID_CSCD, Fourcc("CSCD")},       {AV_CODEC_ID_VCR1, Fourcc("VCR1")},
    {AV_CODEC_ID_ULTI, Fourcc("ULTI")},       {AV_CODEC_ID_CLJR, Fourcc("CLJR")},
    {AV_CODEC_ID_SVQ1, Fourcc("SVQ1")},       {AV_CODEC_ID_SVQ3, Fourcc("SVQ3")},
    {AV_CODEC_ID_SPEEDHQ, Fourcc("SHQ0")},    {AV_CODEC_ID_CFHD, Fourcc("CFHD")},
    {AV_CODEC_ID_V210, Fourcc("v210")},       {AV_CODEC_ID_R210, Fourcc("r210")},
    {AV_CODEC_ID_V410, Fourcc("v410")},       {AV_CODEC_ID_V308, Fourcc("v308")},
    {AV_CODEC_ID_V408, Fourcc("v408")},       {AV_CODEC_ID_Y41P, Fourcc("Y41P")},
    {AV_CODEC_ID_AURA, Fourcc("AURA")},       {AV_CODEC_ID_AURA2, Fourcc("AUR2")},
    {AV_CODEC_ID_MSS1, Fourcc("MSS1")},       {AV_CODEC_ID_MSS2, Fourcc("MSS2")},
    {AV_CODEC_ID_G2M, Fourcc("G2M4")},        {AV_CODEC_ID_VMNC, Fourcc("VMnc")},
    {AV_CODEC_ID_KMVC, Fourcc("KMVC")},       {AV_CODEC_ID_8BPS, Fourcc("8BPS")},
};

std::uint32_t HandlerOf(AVCodecID id) {
    for (const Handler& h : kHandlers) {
        if (h.id == id) return h.code;
    }
    return 0;
}

#define TARN_STRINGIFY_(x) #x
#define TARN_STRINGIFY(x) TARN_STRINGIFY_(x)
// The soname of the libavcodec whose headers the library was built with.
constexpr char kAvcodecSoname[] = "libavcodec.so." TARN_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
#undef TARN_STRINGIFY
#undef TARN_STRINGIFY_

using CodecIterate = const AVCodec* (*)(void**);

}  // namespace

std::vector<std::uint32_t> EnumerateVideoCodecs(const char* soname) {
    std::vector<std::uint32_t> codes;
    // Left loaded: not every library libavcodec brings can be unloaded safely, and this runs once.
    void* module = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return codes;
    const auto iterate = reinterpret_cast<CodecIterate>(dlsym(module, "av_codec_iterate"));
    if (iterate == nullptr) {
        dlclose(module);
        return codes;
    }
    void* state = nullptr;
    while (const AVCodec* codec = iterate(&state)) {
        if (codec->type != AVMEDIA_TYPE_VIDEO) continue;
        const std::uint32_t code = HandlerOf(codec->id);
        if (code != 0 && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    return codes;
}

namespace {

// The installed set does not change while the process runs; the first caller enumerates it.
const std::vector<std::uint32_t>& Installed() {
    static const std::vector<std::uint32_t> codes = EnumerateVideoCodecs(kAvcodecSoname);
    return codes;
}

}  // namespace

// Returns 1 when info was filled and 0 otherwise, leaving info untouched in that case. A caller
// can list the codecs by counting index up from 0 until it gets 0: with three codes, indexes 0 to
// 2 succeed and 3 ends the loop. Only the type and handler fields are written.
int ICInfo(std::uint32_t type, std::uint32_t index, CodecInfo& info) {
    if (type != IcTypeVideo) return 0;
    const std::vector<std::uint32_t>& codes = Installed();
    if (index >= codes.size()) return 0;
    info.fccType = type;
    info.fccHandler = codes[index];
    return 1;
}

}  // namespace Tarn::Platform
