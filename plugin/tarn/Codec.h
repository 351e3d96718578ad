// The codec plugin kind with its options store, and the video and audio codec interfaces.
#pragma once

#include <tarn/Config.h>
#include <tarn/Guid.h>
#include <tarn/Plugin.h>
#include <tarn/VideoProcessor.h>

#include <cstddef>

namespace Tarn {

struct Stream;

// Type identifier of the codec kind: {E4069A28-BB6E-4776-AF24-163DC7802B7F}.
inline constexpr Guid CodecPluginTypeId = Detail::GuidFromBytes(
    {0x28, 0x9A, 0x06, 0xE4, 0x6E, 0xBB, 0x76, 0x47, 0xAF, 0x24, 0x16, 0x3D, 0xC7, 0x80, 0x2B, 0x7F});

// A codec plugin: answers the codec type identifier and keeps options, opaque byte blobs keyed by
// an option number whose meaning codec and host agree on. The store takes no lock.
class TARN_API Codec : public Plugin {
public:
    // The copy gets a store of its own with a copy of every option.
    Codec(const Codec& other);
    Codec& operator=(const Codec& other);
    ~Codec() override;

    // Removes all options; the codec stays usable.
    void Destroy() override;
    void GetPluginTypeId(Guid& id) override;

    // The stored buffer itself (not a copy), or null when the option is absent, in which case
    // *size is left alone. Valid until the option is replaced or removed or the codec destroyed.
    unsigned char* GetOption(unsigned int id, size_t* size);
    // Stores a copy of size bytes from data; a null data or a size of 0 changes nothing.
    void SetOption(unsigned int id, unsigned char* data, size_t size);
    void RemoveOption(unsigned int id);
    void RemoveAllOptions();

    // Opens the codec with the options that are set; result codes.
    virtual int Open() = 0;
    virtual int Close() = 0;
    virtual int Flush() = 0;

protected:
    Codec();

private:
    struct Options;
    Options* options_;
};

class TARN_API VideoCodec {
public:
    VideoCodec(const VideoCodec&);
    VideoCodec& operator=(const VideoCodec&);
    virtual ~VideoCodec();

    virtual int SetResolution(const VideoRes& res) = 0;
    virtual int GetResolution(VideoRes& res) const = 0;
    virtual unsigned int GetColorSpace() const = 0;

protected:
    VideoCodec();
};

class TARN_API AudioCodec {
public:
    AudioCodec(const AudioCodec&);
    AudioCodec& operator=(const AudioCodec&);
    virtual ~AudioCodec();

    virtual int SetFormat(unsigned int sampleRate, unsigned short channels, unsigned short bitsPerSample) = 0;
    virtual int GetFormat(unsigned int& sampleRate, unsigned short& channels,
                          unsigned short& bitsPerSample) const = 0;
    virtual size_t GetSamplesPerFrame() const = 0;

protected:
    AudioCodec();
};

class TARN_API VideoDecoder : public VideoCodec {
public:
    VideoDecoder(const VideoDecoder&);
    VideoDecoder& operator=(const VideoDecoder&);
    ~VideoDecoder() override;

    // Decodes one frame into dst (dstSize bytes) and gives the bytes written; a result code.
    virtual int Decode(const Stream* frame, unsigned char* dst, size_t dstSize, size_t& written) = 0;

protected:
    VideoDecoder();
};

class TARN_API VideoEncoder : public VideoCodec {
public:
    VideoEncoder(const VideoEncoder&);
    VideoEncoder& operator=(const VideoEncoder&);
    ~VideoEncoder() override;

    // Encodes srcSize bytes into a new frame (released by the caller with delete[]); a result code.
    virtual int Encode(const unsigned char* src, size_t srcSize, unsigned char*& frame, size_t& frameSize) = 0;

protected:
    VideoEncoder();
};

class TARN_API AudioDecoder : public AudioCodec {
public:
    AudioDecoder(const AudioDecoder&);
    AudioDecoder& operator=(const AudioDecoder&);
    ~AudioDecoder() override;

    virtual int Decode(const Stream* frame, unsigned char* dst, size_t dstSize, size_t& written) = 0;

protected:
    AudioDecoder();
};

class TARN_API AudioEncoder : public AudioCodec {
public:
    AudioEncoder(const AudioEncoder&);
    AudioEncoder& operator=(const AudioEncoder&);
    ~AudioEncoder() override;

    virtual int Encode(const unsigned char* src, size_t srcSize, unsigned char*& frame, size_t& frameSize) = 0;

protected:
    AudioEncoder();
};

}  // namespace Tarn
