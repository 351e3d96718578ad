/// @file
/// Tarn Platform Common: every public name of the library, the base library and the platform
/// types. Each finer header may also be included on its own.
#pragma once

#include <tarn/Bases.h>
#include <tarn/Config.h>
#include <tarn/Version.h>
#include <tarn/WinTypes.h>
#include <tarn/Gdi.h>

#include <tarn/Analytics.h>
#include <tarn/Bitmap.h>
#include <tarn/Codec.h>
#include <tarn/DeintFilter.h>
#include <tarn/GopChecker.h>
#include <tarn/Holiday.h>
#include <tarn/Identifier.h>
#include <tarn/Image.h>
#include <tarn/Plugin.h>
#include <tarn/PluginLoader.h>
#include <tarn/Result.h>
#include <tarn/Service.h>
#include <tarn/Stream.h>
#include <tarn/TarnXml.h>
#include <tarn/VideoProcessor.h>
#include <tarn/Watermarker.h>
