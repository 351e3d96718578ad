/// @file
/// Windows device-independent bitmap headers and bitmap files.
#pragma once

#include <tarn/Config.h>
#include <tarn/WinTypes.h>

namespace Tarn {

/// A new zero-filled header block (BITMAPINFOHEADER and room for the colour table) from LocalAlloc,
/// released by the caller with LocalFree. bitsPerPixel x planes must be 1, 4, 8, 16, 24 or 32;
/// null also for a width of 0 or less, a height of 0, or an image size beyond 32 bits. A negative
/// height (top-down rows) is kept; biSizeImage uses its absolute value.
/// @param width, height  size in pixels
/// @param bitsPerPixel   bits per pixel of each plane
/// @param planes         colour planes (1)
TARN_API BITMAPINFO* CreateBitmapInfoStruct(int width, int height, int bitsPerPixel, int planes);
/// A header block describing a GDI bitmap (as the overload above, released with LocalFree), or
/// null for an unknown bitmap.
TARN_API BITMAPINFO* CreateBitmapInfoStruct(HBITMAP bitmap);

/** @name Bitmap files
 *  Each writer returns 1 when the complete file was written and 0 otherwise (also for a null
 *  pointer). The file appears only when complete (Tarn::OutputFile): an existing file is replaced by
 *  a whole new one with its permissions, a symbolic link's target is what is written, a device or
 *  FIFO is written into, and a directory is refused. Paths are UTF-8 on POSIX. The caller keeps
 *  ownership of everything passed in. Safe from several threads for distinct files.
 */
///@{
/// The header block and the first biSizeImage bytes of bits (0 for a header other than the
/// 40-byte one or a biSizeImage of 0).
TARN_API int WriteBitmapFile(const wchar_t* path, BITMAPINFO* info, unsigned char* bits);
/// The pixels of bitmap in the format info describes, read through dc.
TARN_API int WriteBitmapFile(const wchar_t* path, BITMAPINFO* info, HBITMAP bitmap, HDC dc);
/// The bitmap in its own format.
TARN_API int WriteBitmapFile(const wchar_t* path, HBITMAP bitmap, HDC dc);
/// The area of the device context (from area->left, area->top); 0 for an empty or inverted area.
TARN_API int WriteBitmapFile(const wchar_t* path, HDC dc, const RECT* area);
/// A pixel buffer in the bottom-up row layout of the header CreateBitmapInfoStruct makes.
TARN_API int WriteBitmapFile(const wchar_t* path, unsigned char* bits, int width, int height, int bitsPerPixel,
                             int planes);
///@}

}  // namespace Tarn
