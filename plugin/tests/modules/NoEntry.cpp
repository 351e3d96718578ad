// A shared object that exports no GetPluginDesc.
#include <tarn/Plugin.h>

TARN_PLUGIN_EXPORT int GetPluginDescription(Tarn::PluginDesc*) { return 0; }
