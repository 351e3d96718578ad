/// @file
/// Export macro of the platform library (libtarn-platform-common).
#pragma once

/// @def TARN_API
/// Marks a class or function exported from libtarn-platform-common: dllexport while the library
/// itself is built, dllimport for its users on Windows, default visibility elsewhere.
#if defined(_WIN32)
#  if defined(TARN_BUILDING_LIBRARY)
#    define TARN_API __declspec(dllexport)
#  else
#    define TARN_API __declspec(dllimport)
#  endif
#else
#  define TARN_API __attribute__((visibility("default")))
#endif
