// A plugin module for the loader's tests. One source, configured per module by definitions:
//   TEST_KIND   1 codec, 2 deinterlacing filter
//   TEST_ENTRY  what GetPluginDesc and CreatePlugin do (see Entry below)
//   TEST_NAME   the plugin name (TEST_NAME_FULL: 32 name bytes without a terminating 0)
//   TEST_ID     last byte of the plugin identifier
//   TEST_MARK   the four bytes written to the first reserved field (default: 0xA5 each, no mark)
//   TEST_UNIQUE holds a symbol the compiler makes unique across the process unless told not to
//   TEST_FILL   fills the record with Tarn::FillPluginDesc, as the samples do (TEST_ENTRY 0 only)
#include <tarn/Codec.h>
#include <tarn/DeintFilter.h>
#include <tarn/Plugin.h>
#include <tarn/Result.h>

#if defined(_WIN32)
#  include <windows.h>
#endif

#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(TEST_UNIQUE)
// An inline (and not module-local) static member of a template with default visibility: without -fno-gnu-unique, GCC
// makes it an STB_GNU_UNIQUE symbol, and the dynamic loader then never unloads the module.
template <class T>
struct __attribute__((visibility("default"))) UniqueHolder {
    static inline int value = 0;
};
#endif

namespace {

// What the module does.
enum Entry {
    Offers = 0,           // offers the plugin
    Declines = 1,         // declines, after filling the record completely
    NoCreate = 2,         // leaves CreatePlugin null
    CreatesNull = 3,      // CreatePlugin gives null
    FactoryThrows = 4,    // CreatePlugin throws a std::exception
    DescThrows = 5,       // GetPluginDesc throws a std::exception
    UnpackedStruct = 6,   // fills a descriptor struct of its own, declared without packing
    NameOverflow = 7,     // copies a 59-byte name (and its 0) from Name on, over the identifiers
    CreateOutside = 8,    // CreatePlugin points at a function of another library
    FactoryThrowsInt = 9, // CreatePlugin throws something that is not a std::exception
    ThrowsLater = 10,     // CreatePlugin makes the trial object, then throws on every later call
};

#if defined(TEST_NAME_FULL)
const char kName[33] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // written without its 0 byte
#else
const char kName[] = TEST_NAME;
#endif

std::atomic<int> created{0};
std::atomic<int> live{0};

Tarn::Guid MakePluginId() {
    Tarn::Guid id;
    const unsigned char bytes[16] = {0x51, 0x7A, 0x10, 0x3C, 0x88, 0x02, 0x4D, 0x41,
                                     0x9E, 0x33, 0x5B, 0x60, 0x01, 0x02, 0x03, TEST_ID};
    std::memcpy(id.Bytes, bytes, 16);
    return id;
}

void Count() {
    ++created, ++live;
#if defined(TEST_UNIQUE)
    ++UniqueHolder<int>::value;
#endif
}

#if TEST_KIND == 1
class TestCodec : public Tarn::Codec, public Tarn::VideoDecoder {
public:
    TestCodec() { Count(); }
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
    TestFilter() { Count(); }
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

Tarn::Plugin* CreateObject() {
    switch (TEST_ENTRY) {
    case CreatesNull: return nullptr;
    case FactoryThrows: throw std::runtime_error("no licence");
    case FactoryThrowsInt: throw 42;
    case ThrowsLater:
        if (created > 0) throw std::runtime_error("licence expired");
        return new TestObject;
    default: return new TestObject;
    }
}

// The descriptor as an author might declare it without packing: 864 bytes, the factory at 856.
struct UnpackedDesc {
    unsigned char Reserved0[4];
    char Name[32];
    Tarn::Guid TypeId;
    unsigned char Reserved1[4];
    Tarn::Guid PluginId;
    unsigned char Reserved2[777];
    Tarn::CreatePluginFunc CreatePlugin;
};
static_assert(sizeof(UnpackedDesc) == 864 && offsetof(UnpackedDesc, CreatePlugin) == 856);

// A function of another library that takes nothing and gives a pointer (null, as it happens).
Tarn::CreatePluginFunc ForeignFunction() {
#if defined(_WIN32)
    // The system's own address: &f of an imported function is the module's import thunk.
    const FARPROC f = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetConsoleWindow");
    return reinterpret_cast<Tarn::CreatePluginFunc>(reinterpret_cast<void (*)()>(f));
#else
    return reinterpret_cast<Tarn::CreatePluginFunc>(&std::get_new_handler);
#endif
}

}  // namespace

TARN_PLUGIN_EXPORT int GetPluginDesc(Tarn::PluginDesc* desc) {
#if defined(TEST_FILL)
    static_assert(TEST_ENTRY == Offers);
    return Tarn::FillPluginDesc(desc, kName, kTypeId, MakePluginId(), &CreateObject);
#endif
    if (TEST_ENTRY == DescThrows) throw std::runtime_error("desc failed");
    if (TEST_ENTRY == UnpackedStruct) {
        UnpackedDesc own{};
        std::memcpy(own.Name, kName, sizeof kName < sizeof own.Name ? sizeof kName : sizeof own.Name);
        own.TypeId = kTypeId;
        own.PluginId = MakePluginId();
        own.CreatePlugin = &CreateObject;
        std::memcpy(static_cast<void*>(desc), &own, sizeof own);
        return 0;
    }
    static_assert(sizeof kName <= sizeof desc->Name + 1, "the name fits the field");
    std::memcpy(desc->Name, kName, sizeof kName < sizeof desc->Name ? sizeof kName : sizeof desc->Name);
    desc->TypeId = kTypeId;
    desc->PluginId = MakePluginId();
    // The host reads none of the reserved bytes but the revision mark.
    std::memset(desc->Reserved0, 0xA5, sizeof desc->Reserved0);
    std::memset(desc->Reserved1, 0xA5, sizeof desc->Reserved1);
    std::memset(desc->Reserved2, 0xA5, sizeof desc->Reserved2);
#if defined(TEST_MARK)
    const unsigned char mark[4] = {TEST_MARK};
    std::memcpy(desc->Reserved0, mark, 4);
#endif
    if (TEST_ENTRY == NameOverflow) {
        // The author's name was longer than the field: it runs on over TypeId and part of PluginId.
        const char name[] = "A Name Of Fifty-Nine Bytes That Runs Over The Identifiers!!";
        static_assert(sizeof name == 60);
        std::memcpy(reinterpret_cast<char*>(desc) + offsetof(Tarn::PluginDesc, Name), name, sizeof name);
    }
    if (TEST_ENTRY == NoCreate)
        desc->CreatePlugin = nullptr;
    else if (TEST_ENTRY == CreateOutside)
        desc->CreatePlugin = ForeignFunction();
    else
        desc->CreatePlugin = &CreateObject;
    return TEST_ENTRY == Declines ? 1 : 0;
}

// Object counters the tests read to see trial creations and deletions.
TARN_PLUGIN_EXPORT int TestCreatedObjects() { return created; }
TARN_PLUGIN_EXPORT int TestLiveObjects() { return live; }
