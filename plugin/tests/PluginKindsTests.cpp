#include <tarn/Analytics.h>
#include <tarn/Codec.h>
#include <tarn/DeintFilter.h>
#include <tarn/Plugin.h>
#include <tarn/Result.h>

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

namespace {

using namespace Tarn;

// Stubs the codec operations only. The option store, Destroy and GetPluginTypeId are inherited,
// and those are what the tests exercise.
class FakeCodec : public Codec {
public:
    int Create() override { return ResultSucceeded; }
    void GetPluginId(Guid& id) override { id = Guid(); }
    int Open() override { return ResultSucceeded; }
    int Close() override { return ResultSucceeded; }
    int Flush() override { return ResultSucceeded; }
};

class FakeFilter : public DeintFilter {
public:
    int Create() override { return ResultSucceeded; }
    void GetPluginId(Guid& id) override { id = Guid(); }
    int Open(const VideoRes&, unsigned int) override { return ResultSucceeded; }
    int Close() override { return ResultSucceeded; }
    int Deinterlace(const unsigned char*, unsigned char*) override { return ResultSucceeded; }
    int Reset() override { return ResultSucceeded; }
};

// Copies the stored bytes out so that a whole option compares in one expression. An absent option
// gives an empty vector, which cannot be confused with a stored one because SetOption ignores a
// size of zero.
std::vector<unsigned char> Option(Codec& codec, unsigned int id) {
    size_t size = 0;
    const unsigned char* data = codec.GetOption(id, &size);
    return data ? std::vector<unsigned char>(data, data + size) : std::vector<unsigned char>();
}

// Supplies a known function address for the CreatePlugin field; it is compared, not called.
Plugin* NoPlugin() { return nullptr; }

TEST(PluginDesc, FieldsSitAtTheirByteOffsets) {
    PluginDesc desc{};
    const auto* raw = reinterpret_cast<const unsigned char*>(&desc);
    // The record is packed, so there is no padding and value initialisation has to leave each of
    // its 857 bytes at zero.
    for (size_t i = 0; i < sizeof desc; ++i) ASSERT_EQ(raw[i], 0) << i;

    // Six bytes: the five letters and the terminating 0.
    std::memcpy(desc.Name, "codec", 6);
    // Marking the first and last byte of each Guid fixes both its start and its length: 36 + 15 =
    // 51 for TypeId, 56 + 15 = 71 for PluginId.
    desc.TypeId.Bytes[0] = 0x11;
    desc.TypeId.Bytes[15] = 0x12;
    desc.PluginId.Bytes[0] = 0x21;
    desc.PluginId.Bytes[15] = 0x22;
    desc.CreatePlugin = &NoPlugin;

    EXPECT_EQ(std::memcmp(raw + 4, "codec", 6), 0);
    EXPECT_EQ(raw[36], 0x11);
    EXPECT_EQ(raw[51], 0x12);
    EXPECT_EQ(raw[56], 0x21);
    EXPECT_EQ(raw[71], 0x22);
    CreatePluginFunc stored;
    // Offset 849 is odd, so the pointer is not aligned there. It is copied out bytewise rather
    // than read through a cast pointer.
    std::memcpy(&stored, raw + 849, sizeof stored);
    EXPECT_EQ(stored, &NoPlugin);
}

TEST(PluginKinds, TypeIdentifiersAreTheFixedBytes) {
    const unsigned char codec[16] = {0x28, 0x9A, 0x06, 0xE4, 0x6E, 0xBB, 0x76, 0x47,
                                     0xAF, 0x24, 0x16, 0x3D, 0xC7, 0x80, 0x2B, 0x7F};
    const unsigned char deint[16] = {0x4A, 0x1E, 0x42, 0x2F, 0x2C, 0x93, 0x68, 0x4E,
                                     0x9B, 0x7F, 0x79, 0xB3, 0x29, 0xC9, 0xAD, 0xFB};
    FakeCodec c;
    FakeFilter f;
    Guid id;
    // The 0xEE filler makes any byte that GetPluginTypeId leaves unwritten show up in the
    // comparison.
    std::memset(id.Bytes, 0xEE, 16);
    c.GetPluginTypeId(id);
    EXPECT_EQ(std::memcmp(id.Bytes, codec, 16), 0);
    // The text form prints the first three groups as little-endian numbers, so 28 9A 06 E4 reads
    // E4069A28, while the last eight bytes keep their memory order.
    EXPECT_EQ(id.ToString(), L"{E4069A28-BB6E-4776-AF24-163DC7802B7F}");
    std::memset(id.Bytes, 0xEE, 16);
    f.GetPluginTypeId(id);
    EXPECT_EQ(std::memcmp(id.Bytes, deint, 16), 0);
    EXPECT_EQ(id.ToString(), L"{2F421E4A-932C-4E68-9B7F-79B329C9ADFB}");
    EXPECT_FALSE(CodecPluginTypeId == DeintFilterPluginTypeId);
}

TEST(PluginKinds, DestroyLeavesThePluginAlive) {
    FakeFilter filter;
    Plugin& plugin = filter;
    // Destroy may be called repeatedly, and the object still answers virtual calls afterwards.
    for (int i = 0; i < 3; ++i) plugin.Destroy();
    Guid id;
    plugin.GetPluginTypeId(id);
    EXPECT_EQ(id, DeintFilterPluginTypeId);

    FakeCodec codec;
    unsigned char byte = 7;
    codec.SetOption(1, &byte, 1);
    static_cast<Plugin&>(codec).Destroy();
    // For a codec, Destroy drops the stored options, yet the object itself stays usable.
    EXPECT_EQ(codec.GetOption(1, nullptr), nullptr);
    codec.GetPluginTypeId(id);
    EXPECT_EQ(id, CodecPluginTypeId);
}

TEST(CodecOptions, AbsentOptionGivesNullAndLeavesSizeAlone) {
    FakeCodec codec;
    // An arbitrary marker value: a failed lookup must not write through the size pointer, so a
    // caller has to test the returned pointer and not the size.
    size_t size = 12345;
    EXPECT_EQ(codec.GetOption(0, &size), nullptr);
    EXPECT_EQ(codec.GetOption(0xFFFFFFFFu, &size), nullptr);
    EXPECT_EQ(size, 12345u);
    codec.RemoveOption(3);  // absent: nothing happens
    EXPECT_EQ(codec.GetOption(3, nullptr), nullptr);
}

TEST(CodecOptions, StoresItsOwnCopy) {
    FakeCodec codec;
    unsigned char* data = new unsigned char[4]{1, 2, 3, 4};
    codec.SetOption(9, data, 4);
    // Overwriting and then freeing the source buffer would expose a store that had kept the
    // caller's pointer.
    data[0] = 99;
    delete[] data;  // the caller's buffer may go right away

    size_t size = 0;
    unsigned char* stored = codec.GetOption(9, &size);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(Option(codec, 9), (std::vector<unsigned char>{1, 2, 3, 4}));
    // The pointer is the stored buffer itself, also when no size is asked for.
    EXPECT_EQ(codec.GetOption(9, nullptr), stored);
    // The returned pointer is writable access to the store, so this edit shows in the next lookup.
    stored[1] = 42;
    EXPECT_EQ(Option(codec, 9), (std::vector<unsigned char>{1, 42, 3, 4}));
}

TEST(CodecOptions, NullDataOrZeroSizeChangesNothing) {
    FakeCodec codec;
    unsigned char bytes[3] = {5, 6, 7};
    codec.SetOption(1, bytes, 3);
    unsigned char* before = codec.GetOption(1, nullptr);
    // Neither call acts as a removal or a replacement: the old three bytes stay, in the same
    // buffer.
    codec.SetOption(1, bytes, 0);
    codec.SetOption(1, nullptr, 3);
    size_t size = 0;
    EXPECT_EQ(codec.GetOption(1, &size), before);
    EXPECT_EQ(size, 3u);
    // On identifiers not yet in use, the same rejected input must not create an empty entry.
    codec.SetOption(2, bytes, 0);
    codec.SetOption(3, nullptr, 5);
    EXPECT_EQ(codec.GetOption(2, nullptr), nullptr);
    EXPECT_EQ(codec.GetOption(3, nullptr), nullptr);
}

TEST(CodecOptions, ReplaceRemoveAndRemoveAll) {
    FakeCodec codec;
    unsigned char a[2] = {1, 2}, b[5] = {9, 8, 7, 6, 5};
    codec.SetOption(4, a, 2);
    // The second value is longer than the first, so the replacement has to take over the new size
    // as well as the new bytes.
    codec.SetOption(4, b, 5);
    EXPECT_EQ(Option(codec, 4), (std::vector<unsigned char>(b, b + 5)));

    // Neighbours at both ends of the identifier range show that removing 4 touches no other entry.
    codec.SetOption(0, a, 1);
    codec.SetOption(0xFFFFFFFFu, a, 2);
    codec.RemoveOption(4);
    EXPECT_EQ(codec.GetOption(4, nullptr), nullptr);
    EXPECT_EQ(Option(codec, 0), (std::vector<unsigned char>{1}));
    EXPECT_EQ(Option(codec, 0xFFFFFFFFu), (std::vector<unsigned char>{1, 2}));

    codec.RemoveAllOptions();
    for (unsigned int id : {0u, 4u, 0xFFFFFFFFu}) EXPECT_EQ(codec.GetOption(id, nullptr), nullptr);
    codec.SetOption(4, b, 3);  // usable again
    EXPECT_EQ(Option(codec, 4), (std::vector<unsigned char>{9, 8, 7}));
}

TEST(CodecOptions, CopiesOwnTheirOptions) {
    FakeCodec source;
    unsigned char a[3] = {1, 2, 3}, b[1] = {4};
    source.SetOption(1, a, 3);
    source.SetOption(2, b, 1);

    FakeCodec copy(source);
    EXPECT_NE(copy.GetOption(1, nullptr), source.GetOption(1, nullptr));
    EXPECT_EQ(Option(copy, 1), Option(source, 1));
    copy.RemoveOption(1);
    // Writing into the copy's buffer and removing one of its options must leave the source as it
    // was, which a shared buffer would not.
    copy.GetOption(2, nullptr)[0] = 77;
    EXPECT_EQ(Option(source, 1), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(Option(source, 2), (std::vector<unsigned char>{4}));

    FakeCodec target;
    // Option 3 exists only in the target and must vanish; option 2 exists in both with different
    // lengths and must take the source's single byte.
    target.SetOption(3, a, 2);
    target.SetOption(2, a, 3);
    target = source;
    EXPECT_EQ(target.GetOption(3, nullptr), nullptr);  // the target's own options went first
    EXPECT_EQ(Option(target, 1), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(Option(target, 2), (std::vector<unsigned char>{4}));
    EXPECT_NE(target.GetOption(2, nullptr), source.GetOption(2, nullptr));
}

TEST(CodecOptions, SelfAssignmentKeepsTheOptions) {
    FakeCodec codec;
    unsigned char a[3] = {1, 2, 3};
    codec.SetOption(1, a, 3);
    unsigned char* before = codec.GetOption(1, nullptr);
    FakeCodec& alias = codec;
    codec = alias;
    // An assignment that cleared the target before copying would lose everything here. The buffer
    // has to stay where it is, so pointers obtained earlier remain valid.
    EXPECT_EQ(codec.GetOption(1, nullptr), before);
    EXPECT_EQ(Option(codec, 1), (std::vector<unsigned char>{1, 2, 3}));
}

// Compile-time checks of the declarations: the analytics classes are polymorphic, hold nothing but
// their virtual table and stand apart from the plugin kinds, as do the codec interfaces.
template <typename T>
constexpr bool kBareConcreteClass = std::is_polymorphic_v<T> && std::has_virtual_destructor_v<T> &&
                                    sizeof(T) == sizeof(void*) && !std::is_abstract_v<T> &&
                                    std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T>;
static_assert(kBareConcreteClass<MotionDetector> && kBareConcreteClass<ObjectSearcher> &&
              kBareConcreteClass<ObjectWatcher> && kBareConcreteClass<PrivacyZone>);
static_assert(!std::is_base_of_v<Plugin, MotionDetector> && !std::is_base_of_v<Plugin, ObjectSearcher> &&
              !std::is_base_of_v<Plugin, ObjectWatcher> && !std::is_base_of_v<Plugin, PrivacyZone>);
static_assert(sizeof(VideoDecoder) == sizeof(void*) && sizeof(AudioEncoder) == sizeof(void*));
static_assert(!std::is_base_of_v<Plugin, VideoCodec> && !std::is_base_of_v<Plugin, AudioCodec>);

// The members the library defines link from it and run: construction, copy, assignment (which
// gives the object assigned to) and destruction.
template <typename T>
void UseLibraryMembers() {
    T* object = new T;
    T copy(*object);
    EXPECT_EQ(&(copy = *object), &copy);
    delete object;
}

TEST(PluginKinds, AnalyticsClassesLinkFromTheLibrary) {
    UseLibraryMembers<MotionDetector>();
    UseLibraryMembers<ObjectSearcher>();
    UseLibraryMembers<ObjectWatcher>();
    UseLibraryMembers<PrivacyZone>();
}

}  // namespace
