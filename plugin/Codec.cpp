/*
 * Keeps a codec's options as byte copies keyed by number, so a caller's buffer need not outlive
 * SetOption. Each Codec owns one heap-allocated table, made in its constructors and deleted in its
 * destructor. Copying a Codec duplicates the bytes, so no two share a buffer. Nothing here takes a
 * lock.
 */
#include <tarn/Codec.h>

#include <cstring>
#include <map>
#include <memory>

namespace Tarn {

// SetOption turns away null and zero-size data, so every entry it completes has a buffer of at
// least one byte, which the copying code relies on.
struct Codec::Options {
    struct Value {
        std::unique_ptr<unsigned char[]> Data;
        size_t Size = 0;
    };
    std::map<unsigned int, Value> Entries;
};

namespace {

std::unique_ptr<unsigned char[]> CopyBytes(const unsigned char* data, size_t size) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    std::memcpy(buffer.get(), data, size);
    return buffer;
}

}  // namespace

Codec::Codec() : options_(new Options) {}

Codec::Codec(const Codec& other) : Plugin(other), options_(new Options) {
    try {
        for (const auto& [id, value] : other.options_->Entries)
            options_->Entries.emplace(id, Options::Value{CopyBytes(value.Data.get(), value.Size), value.Size});
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the table is
        // freed here.
        delete options_;
        throw;
    }
}

Codec& Codec::operator=(const Codec& other) {
    if (this != &other) {
        // Copy first: on allocation failure the target keeps its options.
        Options copy;
        for (const auto& [id, value] : other.options_->Entries)
            copy.Entries.emplace(id, Options::Value{CopyBytes(value.Data.get(), value.Size), value.Size});
        // The swap cannot fail part-way; the target's old buffers go with the local copy, ending
        // pointers GetOption gave out earlier.
        options_->Entries.swap(copy.Entries);
    }
    return *this;
}

Codec::~Codec() { delete options_; }

// Empties the table but keeps it allocated, so options can still be set afterwards.
void Codec::Destroy() { RemoveAllOptions(); }

void Codec::GetPluginTypeId(Guid& id) { id = CodecPluginTypeId; }

// The pointer is to the stored bytes, not a copy: it lasts until that option is set again or
// removed. For an unknown id, size is left untouched.
unsigned char* Codec::GetOption(unsigned int id, size_t* size) {
    const auto it = options_->Entries.find(id);
    if (it == options_->Entries.end()) return nullptr;
    if (size) *size = it->second.Size;
    return it->second.Data.get();
}

void Codec::SetOption(unsigned int id, unsigned char* data, size_t size) {
    if (!data || size == 0) return;
    // Copied before the old buffer is freed, so data may point into the option's present value.
    std::unique_ptr<unsigned char[]> buffer = CopyBytes(data, size);
    Options::Value& value = options_->Entries[id];  // a new entry is filled before anything can throw
    value.Data = std::move(buffer);
    value.Size = size;
}

void Codec::RemoveOption(unsigned int id) { options_->Entries.erase(id); }

void Codec::RemoveAllOptions() { options_->Entries.clear(); }

VideoCodec::VideoCodec() = default;
VideoCodec::VideoCodec(const VideoCodec&) {}
VideoCodec& VideoCodec::operator=(const VideoCodec&) { return *this; }
VideoCodec::~VideoCodec() = default;

AudioCodec::AudioCodec() = default;
AudioCodec::AudioCodec(const AudioCodec&) {}
AudioCodec& AudioCodec::operator=(const AudioCodec&) { return *this; }
AudioCodec::~AudioCodec() = default;

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are class names.
#define TARN_ROLE_INTERFACE(Name, Base)                            \
    Name::Name() = default;                                        \
    Name::Name(const Name& other) : Base(other) {}                 \
    Name& Name::operator=(const Name&) { return *this; }           \
    Name::~Name() = default;

TARN_ROLE_INTERFACE(VideoDecoder, VideoCodec)
TARN_ROLE_INTERFACE(VideoEncoder, VideoCodec)
TARN_ROLE_INTERFACE(AudioDecoder, AudioCodec)
TARN_ROLE_INTERFACE(AudioEncoder, AudioCodec)
// NOLINTEND(bugprone-macro-parentheses)

#undef TARN_ROLE_INTERFACE

}  // namespace Tarn
