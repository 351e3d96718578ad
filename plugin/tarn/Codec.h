/// @file
/// The codec plugin kind with its options store, and the video and audio codec interfaces.
#pragma once

#include <tarn/Config.h>
#include <tarn/Guid.h>
#include <tarn/Plugin.h>
#include <tarn/VideoProcessor.h>

#include <cstddef>

namespace Tarn {

struct Stream;

/// Type identifier of the codec kind: {E4069A28-BB6E-4776-AF24-163DC7802B7F}.
inline constexpr Guid CodecPluginTypeId = Detail::GuidFromBytes(
    {0x28, 0x9A, 0x06, 0xE4, 0x6E, 0xBB, 0x76, 0x47, 0xAF, 0x24, 0x16, 0x3D, 0xC7, 0x80, 0x2B, 0x7F});

/// A codec plugin: answers the codec type identifier and keeps options, opaque byte blobs keyed by
/// an option number whose meaning codec and host agree on. The store takes no lock: one thread at a
/// time. A codec module derives from Codec and from one of the role classes (VideoDecoder, ...).
class TARN_API Codec : public Plugin {
public:
    /// The copy gets a store of its own with a copy of every option.
    Codec(const Codec& other);
    /// Replaces this store's options with copies of the source's; returns *this.
    Codec& operator=(const Codec& other);
    ~Codec() override;  ///< Frees every option.

    /// Removes all options; the codec stays usable.
    void Destroy() override;
    /// Gives CodecPluginTypeId.
    void GetPluginTypeId(Guid& id) override;

    /// The stored buffer itself (not a copy), or null when the option is absent, in which case
    /// *size is left alone. Valid until the option is replaced or removed or the codec destroyed.
    /// @param id    the option number
    /// @param size  receives the buffer's length in bytes; may be null
    unsigned char* GetOption(unsigned int id, size_t* size);
    /// Stores a copy of size bytes from data under id, replacing an earlier value; a null data or a
    /// size of 0 changes nothing.
    void SetOption(unsigned int id, unsigned char* data, size_t size);
    /// Removes the option; an absent one is no error.
    void RemoveOption(unsigned int id);
    /// Removes every option.
    void RemoveAllOptions();

    /// Opens the codec with the options that are set; a result code (ResultSucceeded on success).
    virtual int Open() = 0;
    /// Closes the codec; a result code.
    virtual int Close() = 0;
    /// Gives up buffered data; a result code.
    virtual int Flush() = 0;

protected:
    /// A codec with no options.
    Codec();

private:
    struct Options;
    Options* options_;
};

/// The video side of a codec: frame size and colour space. Derive through VideoDecoder or
/// VideoEncoder.
class TARN_API VideoCodec {
public:
    VideoCodec(const VideoCodec&);  ///< Nothing to copy.
    VideoCodec& operator=(const VideoCodec&);  ///< Nothing to copy; returns *this.
    virtual ~VideoCodec();  ///< Virtual: deleted through this class.

    /// Sets the frame size in pixels; a result code.
    virtual int SetResolution(const VideoRes& res) = 0;
    /// Gives the frame size in pixels; a result code.
    virtual int GetResolution(VideoRes& res) const = 0;
    /// The colour-space code of the raw frames (ColorSpaceI420, ...).
    virtual unsigned int GetColorSpace() const = 0;

protected:
    VideoCodec();  ///< For derived classes.
};

/// The audio side of a codec: sample format and frame length. Derive through AudioDecoder or
/// AudioEncoder.
class TARN_API AudioCodec {
public:
    AudioCodec(const AudioCodec&);  ///< Nothing to copy.
    AudioCodec& operator=(const AudioCodec&);  ///< Nothing to copy; returns *this.
    virtual ~AudioCodec();  ///< Virtual: deleted through this class.

    /// Sets the sample format: samples per second per channel, channels, bits per sample; a result
    /// code.
    virtual int SetFormat(unsigned int sampleRate, unsigned short channels, unsigned short bitsPerSample) = 0;
    /// Gives the sample format, in the units of SetFormat; a result code.
    virtual int GetFormat(unsigned int& sampleRate, unsigned short& channels,
                          unsigned short& bitsPerSample) const = 0;
    /// Samples per channel in one encoded frame.
    virtual size_t GetSamplesPerFrame() const = 0;

protected:
    AudioCodec();  ///< For derived classes.
};

/// A video decoder's role.
class TARN_API VideoDecoder : public VideoCodec {
public:
    VideoDecoder(const VideoDecoder&);  ///< Nothing to copy.
    VideoDecoder& operator=(const VideoDecoder&);  ///< Nothing to copy; returns *this.
    ~VideoDecoder() override;  ///< Virtual, as the base's.

    /// Decodes one frame into dst (dstSize bytes) and gives the bytes written; a result code.
    virtual int Decode(const Stream* frame, unsigned char* dst, size_t dstSize, size_t& written) = 0;

protected:
    VideoDecoder();  ///< For derived classes.
};

/// A video encoder's role.
class TARN_API VideoEncoder : public VideoCodec {
public:
    VideoEncoder(const VideoEncoder&);  ///< Nothing to copy.
    VideoEncoder& operator=(const VideoEncoder&);  ///< Nothing to copy; returns *this.
    ~VideoEncoder() override;  ///< Virtual, as the base's.

    /// Encodes srcSize bytes into a new frame (released by the caller with delete[]); a result code.
    virtual int Encode(const unsigned char* src, size_t srcSize, unsigned char*& frame, size_t& frameSize) = 0;

protected:
    VideoEncoder();  ///< For derived classes.
};

/// An audio decoder's role.
class TARN_API AudioDecoder : public AudioCodec {
public:
    AudioDecoder(const AudioDecoder&);  ///< Nothing to copy.
    AudioDecoder& operator=(const AudioDecoder&);  ///< Nothing to copy; returns *this.
    ~AudioDecoder() override;  ///< Virtual, as the base's.

    /// Decodes one frame into dst (dstSize bytes) and gives the bytes written; a result code.
    virtual int Decode(const Stream* frame, unsigned char* dst, size_t dstSize, size_t& written) = 0;

protected:
    AudioDecoder();  ///< For derived classes.
};

/// An audio encoder's role.
class TARN_API AudioEncoder : public AudioCodec {
public:
    AudioEncoder(const AudioEncoder&);  ///< Nothing to copy.
    AudioEncoder& operator=(const AudioEncoder&);  ///< Nothing to copy; returns *this.
    ~AudioEncoder() override;  ///< Virtual, as the base's.

    /// Encodes srcSize bytes of samples into a new frame (released by the caller with delete[]); a
    /// result code.
    virtual int Encode(const unsigned char* src, size_t srcSize, unsigned char*& frame, size_t& frameSize) = 0;

protected:
    AudioEncoder();  ///< For derived classes.
};

}  // namespace Tarn
