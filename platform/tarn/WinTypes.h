/// @file
/// The Windows types of the public interface. On Windows they come from <windows.h>; elsewhere the
/// library declares its own at global scope, with the same names, field names, widths and layouts,
/// so code written against the Windows definitions builds unchanged.
#pragma once

#if defined(_WIN32)
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#else
#  include <cstdint>

/// The object behind an HBITMAP (opaque).
struct HBITMAP__;
/// The object behind an HDC (opaque).
struct HDC__;
/// A GDI bitmap handle (CreateBitmap, CreateCompatibleBitmap); released with DeleteObject.
typedef HBITMAP__* HBITMAP;
/// A GDI device context handle (CreateCompatibleDC); released with DeleteDC.
typedef HDC__* HDC;
/// Any GDI object handle (SelectObject, GetObjectW, DeleteObject).
typedef void* HGDIOBJ;

/// A rectangle in pixels; right and bottom are exclusive.
typedef struct tagRECT {
    std::int32_t left;  ///< Left edge, x of the first column.
    std::int32_t top;  ///< Top edge, y of the first row.
    std::int32_t right;  ///< Right edge, x after the last column.
    std::int32_t bottom;  ///< Bottom edge, y after the last row.
} RECT;

/// A size in pixels.
typedef struct tagSIZE {
    std::int32_t cx;  ///< Width.
    std::int32_t cy;  ///< Height.
} SIZE;

/// A colour-table entry of a device-independent bitmap.
typedef struct tagRGBQUAD {
    std::uint8_t rgbBlue;  ///< Blue, 0 to 255.
    std::uint8_t rgbGreen;  ///< Green, 0 to 255.
    std::uint8_t rgbRed;  ///< Red, 0 to 255.
    std::uint8_t rgbReserved;  ///< 0.
} RGBQUAD;

/// A GDI bitmap's format and pixels, as GetObjectW reports them.
typedef struct tagBITMAP {
    std::int32_t bmType;  ///< 0.
    std::int32_t bmWidth;  ///< Width in pixels.
    std::int32_t bmHeight;  ///< Height in pixels.
    std::int32_t bmWidthBytes;  ///< Bytes per row (a multiple of 2).
    std::uint16_t bmPlanes;  ///< Colour planes (1).
    std::uint16_t bmBitsPixel;  ///< Bits per pixel.
    void* bmBits;  ///< The pixels, or null when they are not reachable.
} BITMAP;

/// The header of a device-independent bitmap (40 bytes).
typedef struct tagBITMAPINFOHEADER {
    std::uint32_t biSize;  ///< The header's size in bytes (40).
    std::int32_t biWidth;  ///< Width in pixels.
    std::int32_t biHeight;  ///< Height in pixels: positive for bottom-up rows, negative for top-down.
    std::uint16_t biPlanes;  ///< Colour planes (1).
    std::uint16_t biBitCount;  ///< Bits per pixel: 1, 4, 8, 16, 24 or 32.
    std::uint32_t biCompression;  ///< BI_RGB or BI_BITFIELDS.
    std::uint32_t biSizeImage;  ///< Bytes of the pixel array (rows padded to 4 bytes).
    std::int32_t biXPelsPerMeter;  ///< Horizontal resolution, pixels per metre.
    std::int32_t biYPelsPerMeter;  ///< Vertical resolution, pixels per metre.
    std::uint32_t biClrUsed;  ///< Colour-table entries used; 0 for the most the bit count allows.
    std::uint32_t biClrImportant;  ///< Colour-table entries needed to show the picture; 0 for all.
} BITMAPINFOHEADER;

/// A device-independent bitmap header with its colour table.
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;  ///< The header.
    RGBQUAD bmiColors[1];  ///< The colour table (as many entries as the header says).
} BITMAPINFO;

#pragma pack(push, 2)
/// The 14-byte header that starts a bitmap file.
typedef struct tagBITMAPFILEHEADER {
    std::uint16_t bfType;  ///< "BM" (0x4D42).
    std::uint32_t bfSize;  ///< The file's size in bytes.
    std::uint16_t bfReserved1;  ///< 0.
    std::uint16_t bfReserved2;  ///< 0.
    std::uint32_t bfOffBits;  ///< Offset of the pixel array from the file's start, in bytes.
} BITMAPFILEHEADER;
#pragma pack(pop)

#ifndef BI_RGB
/// biCompression: uncompressed pixels.
#  define BI_RGB 0L
#endif
#ifndef BI_BITFIELDS
/// biCompression: pixels with colour masks after the header.
#  define BI_BITFIELDS 3L
#endif
#ifndef SRCCOPY
/// BitBlt raster operation: copy the source.
#  define SRCCOPY 0x00CC0020u
#endif
#ifndef DIB_RGB_COLORS
/// GetDIBits usage: the colour table holds RGB values.
#  define DIB_RGB_COLORS 0u
#endif
#ifndef LMEM_FIXED
/// LocalAlloc flag: fixed memory.
#  define LMEM_FIXED 0x0000u
/// LocalAlloc flag: movable memory (refused by the POSIX stand-in).
#  define LMEM_MOVEABLE 0x0002u
/// LocalAlloc flag: zero-filled memory.
#  define LMEM_ZEROINIT 0x0040u
/// LocalAlloc flags: fixed, zero-filled memory.
#  define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#endif

/// Memory from LocalAlloc, released with LocalFree.
typedef void* HLOCAL;

static_assert(sizeof(RECT) == 16 && sizeof(SIZE) == 8 && sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPINFO) == 44);
static_assert(sizeof(BITMAPFILEHEADER) == 14);
// The fields before bmBits take 20 bytes. A 64-bit pointer is aligned to offset 24, giving 32; a
// 32-bit one sits at 20, giving 24.
static_assert(sizeof(BITMAP) == (sizeof(void*) == 8 ? 32 : 24));

#endif
