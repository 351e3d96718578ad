// The GDI operations a user needs to make and read bitmaps for the library. On Windows they are
// the system's own; elsewhere the library exports them at global scope with the Windows
// signatures and meanings.
//
// Scope of the POSIX stand-in:
// - Bitmaps (device-dependent) of 1 plane and 24 or 32 bits per pixel; rows top row first,
//   aligned to 2 bytes, as CreateBitmap takes them. Handles stay unique: a deleted handle is never
//   handed out again, and every operation refuses it.
// - CreateCompatibleDC gives a memory device context; CreateCompatibleDC(nullptr) stands for the
//   screen (32 bits per pixel). A new context holds a 1x1 stock bitmap, which SelectObject returns
//   for putting back. CreateCompatibleBitmap makes a bitmap of the format of the bitmap selected
//   into the context, the screen's format while the stock bitmap is selected.
// - BitBlt copies with SRCCOPY between the bitmaps selected into two contexts, clipped to both.
// - GetDIBits delivers BI_RGB pixels of 24 or 32 bits, rows padded to 4 bytes, bottom-up for a
//   positive biHeight and top-down for a negative one. With a null pixel pointer and biBitCount 0
//   it fills the header with the bitmap's own format.
// - LocalAlloc gives fixed memory only (LMEM_MOVEABLE is refused).
#pragma once

#include <tarn/Config.h>
#include <tarn/WinTypes.h>

#if !defined(_WIN32)
#  include <cstddef>
#  include <cstdint>

TARN_API HBITMAP CreateBitmap(int width, int height, unsigned int planes, unsigned int bitsPerPixel,
                              const void* bits);
TARN_API HDC CreateCompatibleDC(HDC dc);
TARN_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
TARN_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
TARN_API int BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                    std::uint32_t rop);
TARN_API int GetObjectW(HGDIOBJ object, int size, void* buffer);
TARN_API int GetDIBits(HDC dc, HBITMAP bitmap, unsigned int start, unsigned int lines, void* bits,
                       BITMAPINFO* info, unsigned int usage);
TARN_API int DeleteDC(HDC dc);
TARN_API int DeleteObject(HGDIOBJ object);
TARN_API HLOCAL LocalAlloc(unsigned int flags, std::size_t bytes);
TARN_API HLOCAL LocalFree(HLOCAL memory);

#endif
