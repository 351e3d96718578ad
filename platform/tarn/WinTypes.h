// The Windows types of the public interface. On Windows they come from <windows.h>; elsewhere the
// library declares its own at global scope, with the same names, field names, widths and layouts.
#pragma once

#if defined(_WIN32)
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#else
#  include <cstdint>

// Two distinct incomplete types keep an HBITMAP from converting to an HDC, while both still
// convert to the void* of HGDIOBJ.
struct HBITMAP__;
struct HDC__;
typedef HBITMAP__* HBITMAP;
typedef HDC__* HDC;
typedef void* HGDIOBJ;

typedef struct tagRECT {
    // Fixed 32-bit fields, because long is 64 bits wide on many non-Windows systems.
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
} RECT;

typedef struct tagSIZE {
    std::int32_t cx;
    std::int32_t cy;
} SIZE;

typedef struct tagRGBQUAD {
    std::uint8_t rgbBlue;
    std::uint8_t rgbGreen;
    std::uint8_t rgbRed;
    std::uint8_t rgbReserved;
} RGBQUAD;

typedef struct tagBITMAP {
    std::int32_t bmType;
    std::int32_t bmWidth;
    std::int32_t bmHeight;
    std::int32_t bmWidthBytes;
    std::uint16_t bmPlanes;
    std::uint16_t bmBitsPixel;
    void* bmBits;
} BITMAP;

typedef struct tagBITMAPINFOHEADER {
    std::uint32_t biSize;
    std::int32_t biWidth;
    // By DIB convention a positive height means bottom-up rows and a negative one top-down rows.
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // The first entry of a table that may run on past the struct, so sizeof(BITMAPINFO) counts one
    // entry: 40 + 4 = 44.
    RGBQUAD bmiColors[1];
} BITMAPINFO;

#pragma pack(push, 2)
// The 2-byte packing puts bfSize at offset 2: 2 + 4 + 2 + 2 + 4 = 14 bytes. With default alignment
// it would move to offset 4 and the struct would take 16.
typedef struct tagBITMAPFILEHEADER {
    std::uint16_t bfType;
    std::uint32_t bfSize;
    std::uint16_t bfReserved1;
    std::uint16_t bfReserved2;
    std::uint32_t bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

#ifndef BI_RGB
#  define BI_RGB 0L
#endif
#ifndef BI_BITFIELDS
#  define BI_BITFIELDS 3L
#endif
#ifndef SRCCOPY
#  define SRCCOPY 0x00CC0020u
#endif
#ifndef DIB_RGB_COLORS
#  define DIB_RGB_COLORS 0u
#endif
#ifndef LMEM_FIXED
#  define LMEM_FIXED 0x0000u
#  define LMEM_MOVEABLE 0x0002u
#  define LMEM_ZEROINIT 0x0040u
#  define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#endif

typedef void* HLOCAL;

static_assert(sizeof(RECT) == 16 && sizeof(SIZE) == 8 && sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPINFO) == 44);
static_assert(sizeof(BITMAPFILEHEADER) == 14);
// The fields before bmBits take 20 bytes. A 64-bit pointer is aligned to offset 24, giving 32; a
// 32-bit one sits at 20, giving 24.
static_assert(sizeof(BITMAP) == (sizeof(void*) == 8 ? 32 : 24));

#endif
