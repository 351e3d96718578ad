/// @file
/// Export macro of the base library (libtarn-bases).
#pragma once

/// @def TARN_BASES_API
/// Marks a class or function exported from libtarn-bases: dllexport while the library itself is
/// built, dllimport for its users on Windows, default visibility elsewhere.
#if defined(_WIN32)
#  if defined(TARN_BUILDING_BASES)
#    define TARN_BASES_API __declspec(dllexport)
#  else
#    define TARN_BASES_API __declspec(dllimport)
#  endif
#else
#  define TARN_BASES_API __attribute__((visibility("default")))
#endif
