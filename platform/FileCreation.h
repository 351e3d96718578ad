// Output files of the library's writers (bitmap files, saved images). One writer serves the base
// library, the platform library and the tool: the base library's OutputFile, the lowest layer all
// of them link, so that its rules for what exists at a path, and the one list of temporary files
// that the signal handlers clean up, exist once.
#pragma once

#include <tarn/File.h>

namespace Tarn::Platform {

using OutputFile = Tarn::OutputFile;
using TemporaryName = Tarn::TemporaryName;

}  // namespace Tarn::Platform
