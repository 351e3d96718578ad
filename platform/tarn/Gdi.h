/// @file
/// The GDI operations a user needs to make and read bitmaps for the library. On Windows they are
/// the system's own; elsewhere the library exports them at global scope with the Windows
/// signatures and meanings.
///
/// Scope of the POSIX stand-in:
/// - Bitmaps (device-dependent) of 1 plane and 24 or 32 bits per pixel; rows top row first,
///   aligned to 2 bytes, as CreateBitmap takes them. Handles stay unique: a deleted handle is never
///   handed out again, and every operation refuses it.
/// - CreateCompatibleDC gives a memory device context; CreateCompatibleDC(nullptr) stands for the
///   screen (32 bits per pixel). A new context holds a 1x1 stock bitmap, which SelectObject returns
///   for putting back. CreateCompatibleBitmap makes a bitmap of the format of the bitmap selected
///   into the context, the screen's format while the stock bitmap is selected.
/// - BitBlt copies with SRCCOPY between the bitmaps selected into two contexts, clipped to both.
/// - GetDIBits delivers BI_RGB pixels of 24 or 32 bits, rows padded to 4 bytes, bottom-up for a
///   positive biHeight and top-down for a negative one. With a null pixel pointer and biBitCount 0
///   it fills the header with the bitmap's own format.
/// - LocalAlloc gives fixed memory only (LMEM_MOVEABLE is refused).
/// - Every operation may be called from any thread: the handle table is guarded by a lock.
#pragma once

#include <tarn/Config.h>
#include <tarn/WinTypes.h>

#if !defined(_WIN32)
#  include <cstddef>
#  include <cstdint>

/// A new bitmap of width x height pixels, owned by the caller and released with DeleteObject.
/// @param width, height   size in pixels, both above 0
/// @param planes          colour planes: 1
/// @param bitsPerPixel    24 or 32
/// @param bits            the pixel rows, top row first, each aligned to 2 bytes; null for black
/// @return the bitmap, or null for a format the stand-in does not make
TARN_API HBITMAP CreateBitmap(int width, int height, unsigned int planes, unsigned int bitsPerPixel,
                              const void* bits);
/// A new memory device context holding a 1x1 stock bitmap, released with DeleteDC.
/// @param dc  the context to be compatible with; null for the screen (32 bits per pixel)
/// @return the context, or null for an unknown context
TARN_API HDC CreateCompatibleDC(HDC dc);
/// A new bitmap of width x height pixels in the format of the bitmap selected into dc (the
/// screen's while the stock bitmap is selected); released with DeleteObject. Null on failure.
TARN_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
/// Selects a bitmap into a memory context; returns the bitmap it replaces (put it back before
/// DeleteDC), or null when the context or the bitmap is unknown.
TARN_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
/// Copies a width x height block from (srcX, srcY) of src's bitmap to (x, y) of dst's bitmap,
/// clipped to both bitmaps.
/// @param dst            the destination context
/// @param x, y           the destination block's top-left pixel
/// @param width, height  the block's size in pixels
/// @param src            the source context
/// @param srcX, srcY     the source block's top-left pixel
/// @param rop            SRCCOPY (the only raster operation supported)
/// @return non-zero on success, 0 for an unknown context or another rop
TARN_API int BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                    std::uint32_t rop);
/// Fills a BITMAP record (size bytes at buffer) with the bitmap's format; with a null buffer,
/// returns the size a record needs. Returns the bytes written, 0 on failure.
TARN_API int GetObjectW(HGDIOBJ object, int size, void* buffer);
/// Copies rows of a bitmap as a device-independent bitmap in info's format (BI_RGB, 24 or 32 bits),
/// rows padded to 4 bytes, bottom-up for a positive info->bmiHeader.biHeight and top-down for a
/// negative one. With a null bits and biBitCount 0 it fills the header with the bitmap's own
/// format.
/// @param dc      a device context made by CreateCompatibleDC
/// @param bitmap  the bitmap to read
/// @param start   the first row to copy, counted from the bottom for a bottom-up layout
/// @param lines   how many rows to copy
/// @param bits    receives the rows; null to ask for the format only
/// @param info    the wanted format in, the format filled in
/// @param usage   DIB_RGB_COLORS
/// @return the rows copied (or non-zero for a format request), 0 on failure
TARN_API int GetDIBits(HDC dc, HBITMAP bitmap, unsigned int start, unsigned int lines, void* bits,
                       BITMAPINFO* info, unsigned int usage);
/// Releases a device context made by CreateCompatibleDC; non-zero on success.
TARN_API int DeleteDC(HDC dc);
/// Releases a bitmap; non-zero on success, 0 for an unknown handle or a bitmap still selected.
TARN_API int DeleteObject(HGDIOBJ object);
/// A new block of bytes (LMEM_FIXED, LPTR for zero-filled), released with LocalFree; null on
/// failure or with LMEM_MOVEABLE.
TARN_API HLOCAL LocalAlloc(unsigned int flags, std::size_t bytes);
/// Releases a block from LocalAlloc (or CreateBitmapInfoStruct); null on success, as on Windows.
TARN_API HLOCAL LocalFree(HLOCAL memory);

#endif
