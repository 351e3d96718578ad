// A plugin module stand-in for the plugin fuzz target: its entry point asks the fuzz program (which
// exports TarnFuzzFillDesc and TarnFuzzMakePlugin) how to fill the descriptor, naming the module's
// own file and handing over the module's two factories, which the loader finds inside the module.
#include <tarn/Plugin.h>

#include <dlfcn.h>

extern "C" int TarnFuzzFillDesc(const char* moduleFile, Tarn::PluginDesc* desc, Tarn::CreatePluginFunc working,
                                Tarn::CreatePluginFunc nothing);
extern "C" Tarn::Plugin* TarnFuzzMakePlugin();

namespace {
Tarn::Plugin* CreateWorking() { return TarnFuzzMakePlugin(); }
Tarn::Plugin* CreateNothing() { return nullptr; }
}  // namespace

TARN_PLUGIN_EXPORT int GetPluginDesc(Tarn::PluginDesc* desc) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetPluginDesc), &info) == 0 || info.dli_fname == nullptr) return 1;
    return TarnFuzzFillDesc(info.dli_fname, desc, &CreateWorking, &CreateNothing);
}
