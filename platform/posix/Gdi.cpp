// GDI stand-in: device-dependent bitmaps of 24 or 32 bits per pixel and memory device contexts.
// Handles are numbers from a table, never reused, so a deleted handle is recognised as invalid.
#include <tarn/Gdi.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Pixel storage of one bitmap. Rows lie top first with no gap beyond the 2-byte alignment, so row
// r starts at r * stride.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::size_t stride = 0;  // bytes per row, aligned to 2
    std::unique_ptr<unsigned char[]> pixels;  // top row first
    std::uintptr_t selectedInto = 0;          // device context holding it, 0 when none
    bool stock = false;
};

// What a context draws on. CreateCompatibleDC starts it with the stock bitmap, and SelectObject
// replaces it only with another existing bitmap.
struct Dc {
    std::uintptr_t selected = 0;  // bitmap selected into the context
};

// One table entry, with just one of the two pointers set. A context handle passed where a bitmap
// is expected therefore finds null, and the other way round.
struct Object {
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<Dc> dc;
};

constexpr int kScreenBitsPerPixel = 32;

// Handle table shared by all contexts and bitmaps. Its methods do not lock: each exported function
// that uses the table takes the lock first and holds it for the whole call, so pointers from
// FindBitmap and FindDc stay valid until it returns. The mutex is not recursive, so code holding
// it must not call another of those functions.
struct Table {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, Object> objects;
    std::uintptr_t next = 0x10000;
    std::uintptr_t stockBitmap = 0;

    // Takes ownership of the object and returns its handle value. Ids start at 0x10000 and rise by
    // 4, so 0 is free to mean failure. Throws std::bad_alloc when the map cannot grow; callers
    // turn that into a null handle.
    std::uintptr_t Add(Object object) {
        const std::uintptr_t id = next;
        next += 4;
        objects.emplace(id, std::move(object));
        return id;
    }
    Bitmap* FindBitmap(const void* handle) {
        auto it = objects.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == objects.end() ? nullptr : it->second.bitmap.get();
    }
    Dc* FindDc(const void* handle) {
        auto it = objects.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == objects.end() ? nullptr : it->second.dc.get();
    }
    // The 1x1 bitmap every new context holds; it can be selected into any number of contexts.
    std::uintptr_t Stock() {
        // Made on first use and kept from then on. Because it is shared, its selectedInto stays 0
        // and the stock flag exempts it from the one-context rule and from deletion.
        if (stockBitmap == 0) {
            auto bitmap = std::make_unique<Bitmap>();
            bitmap->width = bitmap->height = 1;
            bitmap->bitsPerPixel = kScreenBitsPerPixel;
            bitmap->stride = 4;
            bitmap->pixels.reset(new unsigned char[4]());
            bitmap->stock = true;
            Object object;
            object.bitmap = std::move(bitmap);
            stockBitmap = Add(std::move(object));
        }
        return stockBitmap;
    }
};

Table& Objects() {
    static Table* table = new Table;  // outlives every static destructor that may still delete handles
    return *table;
}

// Bytes per row, rounded up to whole 16-bit words. A 24-bit row of 3 pixels has 72 bits: (72 + 15)
// / 16 = 5 words, so 10 bytes for 9 bytes of pixels.
std::size_t DdbStride(int width, int bitsPerPixel) {
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 15) / 16) * 2;
}

// Creates a zero-filled bitmap; 0 when the format is not supported or memory is short.
std::uintptr_t NewBitmap(Table& table, int width, int height, int bitsPerPixel) {
    if (width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32)) return 0;
    const std::size_t stride = DdbStride(width, bitsPerPixel);
    // The total is compared in 64 bits before anything is allocated. At 32 bits, 30000 x 20000
    // needs 2,400,000,000 bytes, which is above INT_MAX and is refused.
    if (static_cast<unsigned long long>(stride) * static_cast<unsigned long long>(height) > INT_MAX) return 0;
    auto bitmap = std::unique_ptr<Bitmap>(new (std::nothrow) Bitmap);
    if (!bitmap) return 0;
    bitmap->pixels.reset(new (std::nothrow) unsigned char[stride * static_cast<std::size_t>(height)]());
    if (!bitmap->pixels) return 0;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->stride = stride;
    Object object;
    object.bitmap = std::move(bitmap);
    // The allocations above report failure by null, but inserting into the map throws; both end as
    // 0 for the caller.
    try {
        return table.Add(std::move(object));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Copies count pixels between rows of 3 or 4 bytes per pixel. A 24-to-32 copy sets the fourth
// byte to 0, as GDI does.
void CopyPixels(unsigned char* dst, int dstBytes, const unsigned char* src, int srcBytes, int count) {
    // memmove, because source and destination may overlap in the same row when BitBlt copies
    // within one bitmap.
    if (dstBytes == srcBytes) {
        std::memmove(dst, src, static_cast<std::size_t>(count) * static_cast<std::size_t>(dstBytes));
    } else if (dstBytes == 4) {
        for (int i = 0; i < count; ++i, dst += 4, src += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 0;
        }
    } else {
        // Going from 32 to 24 bits drops the fourth byte; the three colour bytes keep their order.
        for (int i = 0; i < count; ++i, dst += 3, src += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, unsigned int planes, unsigned int bitsPerPixel, const void* bits) {
    // The upper bound is tested before the value is narrowed to int; NewBitmap then accepts only
    // 24 and 32.
    if (planes != 1 || bitsPerPixel > 32) return nullptr;
    Table& table = Objects();
    std::lock_guard<std::mutex> guard(table.lock);
    const std::uintptr_t id = NewBitmap(table, width, height, static_cast<int>(bitsPerPixel));
    if (id == 0) return nullptr;
    if (bits != nullptr) {
        Bitmap* bitmap = table.FindBitmap(reinterpret_cast<void*>(id));
        // The caller's array must use the same layout as the bitmap: top row first, rows padded to
        // 2 bytes, stride * height bytes in all. The bytes are copied, so the caller may free the
        // array afterwards.
        std::memcpy(bitmap->pixels.get(), bits, bitmap->stride * static_cast<std::size_t>(bitmap->height));
    }
    return reinterpret_cast<HBITMAP>(id);
}

HDC CreateCompatibleDC(HDC dc) {
    Table& table = Objects();
    std::lock_guard<std::mutex> guard(table.lock);
    // Null asks for a context compatible with the screen. A given handle must name an existing
    // context, but nothing is taken over from it.
    if (dc != nullptr && table.FindDc(dc) == nullptr) return nullptr;
    try {
        Object object;
        object.dc = std::make_unique<Dc>();
        // Stock may have to create its bitmap here, so it too can throw and belongs inside the
        // try.
        object.dc->selected = table.Stock();
        return reinterpret_cast<HDC>(table.Add(std::move(object)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    Table& table = Objects();
    std::lock_guard<std::mutex> guard(table.lock);
    Dc* context = table.FindDc(dc);
    if (context == nullptr) return nullptr;
    const Bitmap* selected = table.FindBitmap(reinterpret_cast<void*>(context->selected));
    // The new bitmap follows the depth of the one selected in the context. A fresh context holds
    // the stock bitmap and so yields 32 bits; after a 24-bit bitmap is selected, it yields 24.
    const int bitsPerPixel = (selected == nullptr || selected->stock) ? kScreenBitsPerPixel : selected->bitsPerPixel;
    return reinterpret_cast<HBITMAP>(NewBitmap(table, width, height, bitsPerPixel));
}

// Puts a bitmap into a context and returns the one it replaces, which callers keep to restore
// later. Only bitmaps can be selected; null means that nothing was changed.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Table& table = Objects();
    std::lock_guard<std::mutex> guard(table.lock);
    Dc* context = table.FindDc(dc);
    Bitmap* bitmap = table.FindBitmap(object);
    if (context == nullptr || bitmap == nullptr) return nullptr;
    const std::uintptr_t id = reinterpret_cast<std::uintptr_t>(object);
    const std::uintptr_t dcId = reinterpret_cast<std::uintptr_t>(dc);
    // A bitmap belongs to one context at a time. Selecting it again into the context that already
    // holds it is allowed and returns its own handle.
    if (!bitmap->stock && bitmap->selectedInto != 0 && bitmap->selectedInto != dcId) return nullptr;
    const std::uintptr_t previous = context->selected;
    if (previous != id) {
        // The replaced bitmap is released, so that it can be deleted or selected into another
        // context.
        if (Bitmap* old = table.FindBitmap(reinterpret_cast<void*>(previous)); old != nullptr && !old->stock) {
            old->selectedInto = 0;
        }
        if (!bitmap->stock) bitmap->selectedInto = dcId;
        context->selected = id;
    }
    return reinterpret_cast<HGDIOBJ>(previous);
}

// Copies a block between the bitmaps selected into two contexts, which may be the same context.
// The block is clipped to both bitmaps and the depth converted on the way. Only a plain copy is
// supported.
int BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, std::uint32_t rop) {
    if (rop != SRCCOPY || width < 0 || height < 0) return 0;
    Table& table = Objects();
    std::lock_guard<std::mutex> guard(table.lock);
    Dc* dstDc = table.FindDc(dst);
    Dc* srcDc = table.FindDc(src);
    if (dstDc == nullptr || srcDc == nullptr) return 0;
    Bitmap* to = table.FindBitmap(reinterpret_cast<void*>(dstDc->selected));
    const Bitmap* from = table.FindBitmap(reinterpret_cast<void*>(srcDc->selected));
    if (to == nullptr || from == nullptr) return 0;
    // Offsets i within the block that land inside both bitmaps.
    const long long colLo = std::max({0LL, -static_cast<long long>(x), -static_cast<long long>(srcX)});
    // With x = -2, width 10, a target 5 wide, srcX = 0 and a source 20 wide, colLo is 2 and colHi
    // is min(10, 7, 20) = 7: source columns 2 to 6 land in target columns 0 to 4. The sums are
    // 64-bit so that extreme coordinates cannot overflow.
    const long long colHi = std::min({static_cast<long long>(width), static_cast<long long>(to->width) - x,
                                      static_cast<long long>(from->width) - srcX});
    const long long rowLo = std::max({0LL, -static_cast<long long>(y), -static_cast<long long>(srcY)});
    const long long rowHi = std::min({static_cast<long long>(height), static_cast<long long>(to->height) - y,
                                      static_cast<long long>(from->height) - srcY});
    // A block wholly outside either bitmap, or of zero size, is a success that copies nothing.
    if (colLo >= colHi || rowLo >= rowHi) return 1;
    const int dstBytes = to->bitsPerPixel / 8;
    const int srcBytes = from->bitsPerPixel / 8;
    const int count = static_cast<int>(colHi - colLo);
    auto copyRow = [&](long long r) {
        unsigned char* d = to->pixels.get() + static_cast<std::size_t>(y + r) * to->stride +
                           static_cast<std::size_t>(x + colLo) * dstBytes;
        const unsigned char* s = from->pixels.get() + static_cast<std::size_t>(srcY + r) * from->stride +
                                 static_cast<std::size_t>(srcX + colLo) * srcBytes;
        CopyPixels(d, dstBytes, s, srcBytes, count);
    };
    // Within one bitmap, copy rows in the order that reads each row before it is overwritten.
    if (to == from && y > srcY) {
        // Moving down by one row (srcY 0, y 1) must fill row 2 from row 1 before row 1 is
        // overwritten from row 0. When y equals srcY, the overlap lies within a row and memmove
        // handles it.
        for (long long r = rowHi - 1; r >= rowLo; --r) copyRow(r);
    } else {
        for (long long r = rowLo; r < rowHi; ++r) copyRow(r);
    }
    return 1;
}

// Describes a bitmap handle. A null buffer asks for the size needed, a buffer that is too small
// gets nothing and 0, and a context handle is not accepted.
int GetObjectW(HGDIOBJ object, int size, void* buffer) {
    Table& table = Objects();
    std::lock_guard<std::mutex> guard(table.lock);
    const Bitmap* bitmap = table.FindBitmap(object);
    if (bitmap == nullptr) return 0;
    if (buffer == nullptr) return static_cast<int>(sizeof(BITMAP));
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP record{};
    record.bmType = 0;
    record.bmWidth = bitmap->width;
    record.bmHeight = bitmap->height;
    record.bmWidthBytes = static_cast<std::int32_t>(bitmap->stride);
    record.bmPlanes = 1;
    record.bmBitsPixel = static_cast<std::uint16_t>(bitmap->bitsPerPixel);
    // Pixels are not reachable through the record; GetDIBits is the way to read them.
    record.bmBits = nullptr;
    std::memcpy(buffer, &record, sizeof record);
    return static_cast<int>(sizeof(BITMAP));
}

// Works in two modes. With null bits it fills in or completes the header and returns 1; otherwise
// it converts scan lines into the caller's array and returns how many it wrote, which can be fewer
// than asked for.
int GetDIBits(HDC dc, HBITMAP handle, unsigned int start, unsigned int lines, void* bits, BITMAPINFO* info,
              unsigned int usage) {
    if (info == nullptr || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    Table& table = Objects();
    std::lock_guard<std::mutex> guard(table.lock);
    const Bitmap* bitmap = table.FindBitmap(handle);
    // The context must exist, but its contents play no part: the depth and rows come from the
    // bitmap itself.
    if (table.FindDc(dc) == nullptr || bitmap == nullptr) return 0;
    BITMAPINFOHEADER& header = info->bmiHeader;
    if (bits == nullptr) {
        // A query: the bitmap's own format when none is asked for, else the size of the asked one.
        if (header.biBitCount == 0) {
            header.biWidth = bitmap->width;
            header.biHeight = bitmap->height;
            header.biPlanes = 1;
            header.biBitCount = static_cast<std::uint16_t>(bitmap->bitsPerPixel);
            header.biCompression = BI_RGB;
            header.biXPelsPerMeter = header.biYPelsPerMeter = 0;
            header.biClrUsed = header.biClrImportant = 0;
        }
        if (header.biWidth <= 0 || header.biHeight == 0 || header.biBitCount > 32) return 0;
        // DIB rows are padded to 4 bytes, unlike the 2 bytes of the stored bitmap. Five 24-bit
        // pixels are 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes.
        const unsigned long long stride =
            (static_cast<unsigned long long>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
        const unsigned long long size =
            stride * static_cast<unsigned long long>(header.biHeight < 0 ? -static_cast<long long>(header.biHeight)
                                                                         : header.biHeight);
        if (size > 0xFFFFFFFFull) return 0;
        header.biSizeImage = static_cast<std::uint32_t>(size);
        return 1;
    }
    if (header.biPlanes != 1 || (header.biBitCount != 24 && header.biBitCount != 32) ||
        header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0) {
        return 0;
    }
    const bool bottomUp = header.biHeight > 0;
    const long long dibHeight = bottomUp ? header.biHeight : -static_cast<long long>(header.biHeight);
    // Only lines present in both the described array and the bitmap can be delivered.
    const long long available = std::min<long long>(dibHeight, bitmap->height);
    if (start >= available) return 0;
    const long long count = std::min<long long>(lines, available - start);
    if (count <= 0) return 0;
    const int dstBytes = header.biBitCount / 8;
    const std::size_t dstStride = (static_cast<std::size_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    // A header narrower than the bitmap cuts the rows on the right; a wider one leaves columns for
    // the memset below to fill.
    const int columns = std::min(header.biWidth, bitmap->width);
    const std::size_t used = static_cast<std::size_t>(columns) * static_cast<std::size_t>(dstBytes);
    unsigned char* out = static_cast<unsigned char*>(bits);
    for (long long i = 0; i < count; ++i) {
        // Scan line 0 is the bottom row of a bottom-up array and the top row of a top-down one.
        const long long scan = static_cast<long long>(start) + i;
        // For a bitmap 10 rows high, scan 0 of a bottom-up array is row 9. A header with fewer
        // rows than the bitmap therefore gets the bottom rows when bottom-up and the top rows when
        // top-down.
        const long long row = bottomUp ? bitmap->height - 1 - scan : scan;
        unsigned char* d = out + static_cast<std::size_t>(i) * dstStride;
        CopyPixels(d, dstBytes, bitmap->pixels.get() + static_cast<std::size_t>(row) * bitmap->stride,
                   bitmap->bitsPerPixel / 8, columns);
        // Clears the alignment padding and the columns beyond the bitmap's width, so no stale
        // bytes remain in the caller's row.
        std::memset(d + used, 0, dstStride - used);
    }
    return static_cast<int>(count);
}

int DeleteDC(HDC dc) {
    Table& table = Objects();
    std::lock_guard<std::mutex> guard(table.lock);
    Dc* context = table.FindDc(dc);
    if (context == nullptr) return 0;
    // The selected bitmap outlives the context. Clearing its mark is what lets DeleteObject or
    // another SelectObject accept it afterwards.
    if (Bitmap* bitmap = table.FindBitmap(reinterpret_cast<void*>(context->selected));
        bitmap != nullptr && !bitmap->stock) {
        bitmap->selectedInto = 0;
    }
    table.objects.erase(reinterpret_cast<std::uintptr_t>(dc));
    return 1;
}

int DeleteObject(HGDIOBJ object) {
    Table& table = Objects();
    std::lock_guard<std::mutex> guard(table.lock);
    const Bitmap* bitmap = table.FindBitmap(object);
    // A bitmap still selected into a context is refused, so a context never refers to an erased
    // one. Callers select another bitmap or delete the context first.
    if (bitmap == nullptr || bitmap->selectedInto != 0) return 0;
    if (bitmap->stock) return 1;  // stock objects are never deleted
    table.objects.erase(reinterpret_cast<std::uintptr_t>(object));
    return 1;
}

// Fixed memory only, so the handle is the pointer itself. A request for 0 bytes gets one byte,
// which keeps null as the sign of failure.
HLOCAL LocalAlloc(unsigned int flags, std::size_t bytes) {
    if ((flags & LMEM_MOVEABLE) != 0) return nullptr;
    const std::size_t n = bytes == 0 ? 1 : bytes;
    return (flags & LMEM_ZEROINIT) != 0 ? std::calloc(1, n) : std::malloc(n);
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}
