// Export macro of the base library (libtarn-bases).
#pragma once

#if defined(_WIN32)
#  if defined(TARN_BUILDING_BASES)
#    define TARN_BASES_API __declspec(dllexport)
#  else
#    define TARN_BASES_API __declspec(dllimport)
#  endif
#else
#  define TARN_BASES_API __attribute__((visibility("default")))
#endif
