/*
 * Builds headers for uncompressed bitmaps and saves pixels as BMP files. Each WriteBitmapFile
 * overload ends in the one that takes a header and raw bits, which alone lays out the file. On the
 * way there, a device context area is copied into a bitmap, and a bitmap gets a header and is read
 * into a buffer. The header's biSizeImage ties the steps together: it sets the size of that buffer
 * and the number of pixel bytes written. Failure at a step makes the result 0.
 */
#include <tarn/Bitmap.h>
#include <tarn/Gdi.h>

#include "platform/FileCreation.h"
#include "platform/LittleEndian.h"
#include "video/FrameLayout.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace Tarn {
namespace {

constexpr std::size_t kHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr std::size_t kFileHeaderSize = sizeof(BITMAPFILEHEADER);

// Widens before negating, since the lowest 32-bit height, -2147483648, has no positive counterpart
// in 32 bits.
long long AbsHeight(std::int32_t height) { return height < 0 ? -static_cast<long long>(height) : height; }

// Frees with LocalFree because CreateBitmapInfoStruct allocates with LocalAlloc.
struct LocalBlock {
    BITMAPINFO* info;
    ~LocalBlock() {
        if (info != nullptr) LocalFree(info);
    }
};

}  // namespace

// The caller owns the result and must release it with LocalFree; null means an unsupported depth,
// an empty size or a failed allocation. A negative height is accepted and kept in the header,
// where it marks rows stored top-down.
BITMAPINFO* CreateBitmapInfoStruct(int width, int height, int bitsPerPixel, int planes) {
    // The combined depth decides the colour table and row size: 1 bit in 4 planes counts as 4,
    // giving 16 entries and a block of 40 + 4 * 16 = 104 bytes.
    const std::uint16_t n = static_cast<std::uint16_t>(bitsPerPixel * planes);
    std::size_t colours = 0;
    switch (n) {
        case 1: case 4: case 8: case 16: colours = std::size_t{1} << n; break;
        case 24: colours = 0; break;
        case 32: colours = 1; break;  // one entry of room, not counted in biClrUsed
        default: return nullptr;
    }
    if (width <= 0 || height == 0) return nullptr;
    const long long rowBytes = FrameLayout::DibStride(width, n);
    const long long imageSize = rowBytes * AbsHeight(height);
    if (imageSize > INT_MAX) return nullptr;

    auto* info = static_cast<BITMAPINFO*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, kHeaderSize + 4 * colours));
    if (info == nullptr) return nullptr;
    BITMAPINFOHEADER& h = info->bmiHeader;
    h.biSize = static_cast<std::uint32_t>(kHeaderSize);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = static_cast<std::uint16_t>(planes);
    h.biBitCount = static_cast<std::uint16_t>(bitsPerPixel);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<std::uint32_t>(imageSize);
    // At 16 bits this is 65536, the largest table the file writer still accepts.
    h.biClrUsed = n < 24 ? static_cast<std::uint32_t>(colours) : 0;
    return info;
}

BITMAPINFO* CreateBitmapInfoStruct(HBITMAP bitmap) {
    BITMAP record{};
    if (GetObjectW(bitmap, sizeof record, &record) == 0) return nullptr;
    return CreateBitmapInfoStruct(record.bmWidth, record.bmHeight, record.bmBitsPixel, record.bmPlanes);
}

int WriteBitmapFile(const wchar_t* path, BITMAPINFO* info, unsigned char* bits) {
    if (path == nullptr || info == nullptr || bits == nullptr) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The file layout is defined for the 40-byte header; a colour table is at most 65536 entries.
    if (h.biSize != kHeaderSize || h.biClrUsed > 65536 || h.biSizeImage == 0) return 0;
    const std::size_t blockSize = kHeaderSize + 4 * static_cast<std::size_t>(h.biClrUsed);
    // Summed in 64 bits so that a total too large for the header's 32-bit size field is seen and
    // refused instead of wrapping.
    const unsigned long long fileSize = kFileHeaderSize + blockSize + static_cast<unsigned long long>(h.biSizeImage);
    if (fileSize > 0xFFFFFFFFull) return 0;

    std::unique_ptr<unsigned char[]> head(new (std::nothrow) unsigned char[kFileHeaderSize + blockSize]);
    if (!head) return 0;
    // Stored low byte first, this gives the letters "BM" that open a bitmap file.
    PutLe16(head.get() + 0, 0x4D42);
    PutLe32(head.get() + 2, static_cast<std::uint32_t>(fileSize));
    PutLe16(head.get() + 6, 0);
    PutLe16(head.get() + 8, 0);
    // Offset of the pixels from the start of the file: 14 + 40 = 54 without a colour table, 14 +
    // 40 + 1024 = 1078 with 256 entries.
    PutLe32(head.get() + 10, static_cast<std::uint32_t>(kFileHeaderSize + blockSize));
    std::memcpy(head.get() + kFileHeaderSize, info, blockSize);

    // An existing file is replaced only by a complete one (see OutputFile).
    Platform::OutputFile file;
    if (!file.Create(path, Platform::OutputFile::Replace)) return 0;
    if (!file.Write(head.get(), kFileHeaderSize + blockSize) || !file.Write(bits, h.biSizeImage)) return 0;
    return file.Commit();
}

// The header must describe the wanted format beforehand, with biSizeImage covering all its rows,
// because GetDIBits is not told the buffer's size. The bitmap must not be selected into a device
// context.
int WriteBitmapFile(const wchar_t* path, BITMAPINFO* info, HBITMAP bitmap, HDC dc) {
    if (path == nullptr || info == nullptr || bitmap == nullptr || dc == nullptr) return 0;
    const std::uint32_t size = info->bmiHeader.biSizeImage;
    if (size == 0) return 0;
    // Zero-filled, so lines the bitmap does not supply are black rather than stale memory.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]());
    if (!buffer) return 0;
    // Every line of the header's height (a 16-bit line count would drop the rows past 65535).
    const unsigned int lines = static_cast<unsigned int>(AbsHeight(info->bmiHeader.biHeight));
    // For formats with a palette this also fills the colour table behind the header, so it has to
    // run before the header is written out.
    if (GetDIBits(dc, bitmap, 0, lines, buffer.get(), info, DIB_RGB_COLORS) == 0) return 0;
    return WriteBitmapFile(path, info, buffer.get());
}

int WriteBitmapFile(const wchar_t* path, HBITMAP bitmap, HDC dc) {
    if (path == nullptr || bitmap == nullptr || dc == nullptr) return 0;
    LocalBlock block{CreateBitmapInfoStruct(bitmap)};
    if (block.info == nullptr) return 0;
    return WriteBitmapFile(path, block.info, bitmap, dc);
}

int WriteBitmapFile(const wchar_t* path, HDC dc, const RECT* area) {
    if (path == nullptr || dc == nullptr || area == nullptr) return 0;
    // Subtracting in 64 bits keeps far-apart edges from overflowing: -2000000000 to 2000000000
    // gives 4000000000, which the check below rejects.
    const long long width = static_cast<long long>(area->right) - area->left;
    const long long height = static_cast<long long>(area->bottom) - area->top;
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) return 0;

    int result = 0;
    HDC memory = CreateCompatibleDC(dc);
    // Made from the source context, not the memory one, which starts out holding a monochrome
    // bitmap and would yield a monochrome copy.
    HBITMAP copy = CreateCompatibleBitmap(dc, static_cast<int>(width), static_cast<int>(height));
    if (memory != nullptr && copy != nullptr) {
        if (HGDIOBJ previous = SelectObject(memory, copy); previous != nullptr) {
            const int copied = BitBlt(memory, 0, 0, static_cast<int>(width), static_cast<int>(height), dc, area->left,
                                      area->top, SRCCOPY);
            // GetDIBits wants the bitmap out of every context.
            SelectObject(memory, previous);
            if (copied) result = WriteBitmapFile(path, copy, dc);
        }
    }
    // Reached on success and failure alike, so whichever of the two objects was created is
    // released.
    if (memory != nullptr) DeleteDC(memory);
    if (copy != nullptr) DeleteObject(copy);
    return result;
}

// The bits must hold biSizeImage bytes as computed from these dimensions, row padding included.
int WriteBitmapFile(const wchar_t* path, unsigned char* bits, int width, int height, int bitsPerPixel, int planes) {
    if (path == nullptr || bits == nullptr) return 0;
    LocalBlock block{CreateBitmapInfoStruct(width, height, bitsPerPixel, planes)};
    if (block.info == nullptr) return 0;
    return WriteBitmapFile(path, block.info, bits);
}

}  // namespace Tarn
