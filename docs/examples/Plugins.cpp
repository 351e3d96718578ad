// Loading plugin modules and making a codec. Arguments: the plugin directory and the file mask.
#include <tarn/Codec.h>
#include <tarn/PluginLoader.h>
#include <tarn/Result.h>
#include <tarn/Text.h>

#include <string>

#include "Check.h"

int main(int argc, char** argv) {
    EXAMPLE_CHECK(argc == 3);
    const std::wstring dir = Tarn::Utf8ToWide(argv[1]);
    const std::wstring mask = Tarn::Utf8ToWide(argv[2]);
    unsigned long long codecs = 0;

    //! [loader]
    Tarn::PluginLoader loader;
    loader.SetDir(dir, mask);                  // e.g. L"C:\\Tarn\\plugins", L"*.dll"
    loader.LoadFromTypeId(Tarn::CodecPluginTypeId);
    for (unsigned long long i = 0; i < loader.GetPluginCount(); ++i) {
        Tarn::Plugin* plugin = loader.NewPlugin(i);  // the caller's object
        if (auto* codec = dynamic_cast<Tarn::Codec*>(plugin)) {
            unsigned int colorSpace = Tarn::ColorSpaceI420;
            codec->SetOption(1, reinterpret_cast<unsigned char*>(&colorSpace), sizeof colorSpace);
            ++codecs;
        }
        delete plugin;                          // before the module is unloaded
    }
    for (const Tarn::UnavailablePluginDesc& skipped : loader.GetUnavailablePluginDescVector())
        (void)skipped;                          // FileName and Result say which and why
    loader.UnloadAll();
    //! [loader]
    EXAMPLE_CHECK(codecs >= 1);
    return 0;
}
