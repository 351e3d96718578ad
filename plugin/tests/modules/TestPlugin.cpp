// A plugin module for the loader's tests. One source, configured per module by definitions:
//   TEST_KIND   1 codec, 2 deinterlacing filter
//   TEST_ENTRY  0 offers the plugin, 1 declines (after filling the record completely),
//               2 leaves CreatePlugin null, 3 CreatePlugin gives null
//   TEST_NAME   the plugin name (TEST_NAME_FULL: 32 name bytes without a terminating 0)
//   TEST_ID     last byte of the plugin identifier
#include <tarn/Codec.h>
#include <tarn/DeintFilter.h>
#include <tarn/Plugin.h>
#include <tarn/Result.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> created{0};
std::atomic<int> live{0};

Tarn::Guid MakePluginId() {
    Tarn::Guid id;
    const unsigned char bytes[16] = {0x51, 0x7A, 0x10, 0x3C, 0x88, 0x02, 0x4D, 0x41,
                                     0x9E, 0x33, 0x5B, 0x60, 0x01, 0x02, 0x03, TEST_ID};
    std::memcpy(id.Bytes, bytes, 16);
    return id;
}

#if TEST_KIND == 1
class TestCodec : public Tarn::Codec, public Tarn::VideoDecoder {
public:
    TestCodec() { ++created, ++live; }
    ~TestCodec() override { --live; }
    int Create() override { return Tarn::ResultSucceeded; }
    void GetPluginId(Tarn::Guid& id) override { id = MakePluginId(); }
    int Open() override { return Tarn::ResultSucceeded; }
    int Close() override { return Tarn::ResultSucceeded; }
    int Flush() override { return Tarn::ResultSucceeded; }
    int SetResolution(const Tarn::VideoRes& res) override { res_ = res; return Tarn::ResultSucceeded; }
    int GetResolution(Tarn::VideoRes& res) const override { res = res_; return Tarn::ResultSucceeded; }
    unsigned int GetColorSpace() const override { return Tarn::ColorSpaceI420; }
    int Decode(const Tarn::Stream*, unsigned char*, size_t, size_t& written) override {
        written = 0;
        return Tarn::ResultNotSupported;
    }

private:
    Tarn::VideoRes res_{0, 0};
};
using TestObject = TestCodec;
const Tarn::Guid& kTypeId = Tarn::CodecPluginTypeId;
#else
class TestFilter : public Tarn::DeintFilter {
public:
    TestFilter() { ++created, ++live; }
    ~TestFilter() override { --live; }
    int Create() override { return Tarn::ResultSucceeded; }
    void GetPluginId(Tarn::Guid& id) override { id = MakePluginId(); }
    int Open(const Tarn::VideoRes&, unsigned int) override { return Tarn::ResultSucceeded; }
    int Close() override { return Tarn::ResultSucceeded; }
    int Deinterlace(const unsigned char*, unsigned char*) override { return Tarn::ResultSucceeded; }
    int Reset() override { return Tarn::ResultSucceeded; }
};
using TestObject = TestFilter;
const Tarn::Guid& kTypeId = Tarn::DeintFilterPluginTypeId;
#endif

#if TEST_ENTRY != 2
Tarn::Plugin* CreateObject() {
#if TEST_ENTRY == 3
    return nullptr;
#else
    return new TestObject;
#endif
}
#endif

}  // namespace

TARN_PLUGIN_EXPORT int GetPluginDesc(Tarn::PluginDesc* desc) {
#if defined(TEST_NAME_FULL)
    std::memcpy(desc->Name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32);
#else
    static_assert(sizeof TEST_NAME <= sizeof desc->Name, "the name and its 0 byte fit the field");
    std::memcpy(desc->Name, TEST_NAME, sizeof TEST_NAME);
#endif
    desc->TypeId = kTypeId;
    desc->PluginId = MakePluginId();
    // The host reads none of the reserved bytes.
    std::memset(desc->Reserved0, 0xA5, sizeof desc->Reserved0);
    std::memset(desc->Reserved1, 0xA5, sizeof desc->Reserved1);
    std::memset(desc->Reserved2, 0xA5, sizeof desc->Reserved2);
#if TEST_ENTRY == 2
    desc->CreatePlugin = nullptr;
#else
    desc->CreatePlugin = &CreateObject;
#endif
    return TEST_ENTRY == 1 ? 1 : 0;
}

// Object counters the tests read to see trial creations and deletions.
TARN_PLUGIN_EXPORT int TestCreatedObjects() { return created; }
TARN_PLUGIN_EXPORT int TestLiveObjects() { return live; }
