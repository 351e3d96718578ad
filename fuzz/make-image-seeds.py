#!/usr/bin/python3
"""Writes the shipped seed files of the image targets into fuzz/corpus/image_FORMAT/.

Small pictures in the encodings each decoder has to handle (bit depths, palettes, transparency,
compressions, progressive and interlaced forms), written by PIL, plus a few BMP forms made by hand.
Run it again only to change the seeds: python3 fuzz/make-image-seeds.py
"""
import io
import os
import struct
import zlib

from PIL import Image

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def pattern(mode, w=7, h=5):
    img = Image.new("RGBA", (w, h))
    for y in range(h):
        for x in range(w):
            img.putpixel((x, y), ((x * 37) % 256, (y * 61) % 256, (x * y * 13) % 256, 255 if (x + y) % 3 else 0))
    if mode == "RGBA":
        return img
    if mode == "P":
        return img.convert("RGB").quantize(6)
    if mode == "I;16":
        return img.convert("L").convert("I").point(lambda v: v * 257).convert("I;16")
    return img.convert(mode)


def save(fmt, name, img, **options):
    folder = os.path.join(ROOT, "image_" + fmt)
    os.makedirs(folder, exist_ok=True)
    buffer = io.BytesIO()
    img.save(buffer, {"bmp": "BMP", "png": "PNG", "jpeg": "JPEG", "tiff": "TIFF", "gif": "GIF"}[fmt], **options)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(buffer.getvalue())


def write_raw(fmt, name, data):
    folder = os.path.join(ROOT, "image_" + fmt)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def bmp(width, height, bits, pixels, palette=b"", compression=0, masks=b"", header_size=40):
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    info += b"\0" * (header_size - 40)
    offset = 14 + len(info) + len(masks) + len(palette)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + masks + palette + pixels


def gif_codes(pixels):
    """LZW sub-blocks of 2-bit pixels, a clear code before every two so that codes stay 3 bits wide."""
    bits = count = 0
    packed = bytearray()
    for i, p in enumerate(pixels):
        for code in ((4, p) if i % 2 == 0 else (p,)):
            bits |= code << count
            count += 3
            while count >= 8:
                packed.append(bits & 0xFF)
                bits >>= 8
                count -= 8
    if count:
        packed.append(bits)
    return b"".join(bytes([len(packed[i:i + 255])]) + packed[i:i + 255] for i in range(0, len(packed), 255))


def png_chunk(kind, data, good=True):
    crc = zlib.crc32(kind + data)
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc if good else crc ^ 0xFFFFFFFF)


def progressive_jpeg(width, height, scans):
    """One grey component, one-code Huffman tables: a DC scan, then first AC scans of one bit per block."""
    f = b"\xff\xd8\xff\xdb\x00\x43\x00" + b"\x01" * 64
    f += b"\xff\xc2\x00\x0b\x08" + struct.pack(">HH", height, width) + b"\x01\x01\x11\x00"
    for table in (b"\x00", b"\x10"):
        f += b"\xff\xc4\x00\x14" + table + b"\x01" + b"\x00" * 16
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    data = b"".join(bytes([0xFF >> min(8, blocks - i)]) for i in range(0, blocks, 8))
    f += b"\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00" + data
    f += (b"\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00" + data) * (scans - 1)
    return f + b"\xff\xd9"


def main():
    for mode in ("1", "L", "P", "RGB", "RGBA"):
        save("bmp", "pil-%s.bmp" % mode.lower(), pattern(mode))
    grey = b"".join(struct.pack("<BBBB", i * 85, i * 85, i * 85, 0) for i in range(4))
    # 8-bit run-length: a run, an absolute run, end of line, a delta, end of bitmap.
    rle8 = bytes([3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 2, 1, 0, 3, 0, 0, 0, 1])
    write_raw("bmp", "rle8.bmp", bmp(4, 3, 8, rle8, grey, compression=1))
    rle4 = bytes([4, 0x12, 0, 4, 0x30, 0x21, 0, 0, 2, 0x33, 0, 1])
    write_raw("bmp", "rle4.bmp", bmp(4, 2, 4, rle4, grey, compression=2))
    # Run-length streams that stay inside the picture: every escape, odd absolute runs (padded),
    # two-index RLE4 runs, runs ending at the right edge, a delta across rows, skipped pixels.
    rle8 = bytes([2, 1, 0, 3, 2, 3, 1, 0, 1, 3, 0, 0, 0, 2, 2, 1, 3, 2, 0, 0, 0, 5, 1, 2, 3, 1, 2, 0, 0, 1])
    write_raw("bmp", "rle8-escapes.bmp", bmp(6, 4, 8, rle8, grey, compression=1))
    rle4 = bytes([5, 0x12, 1, 0x30, 0, 0, 0, 3, 0x12, 0x30, 2, 0x21, 0, 2, 0, 1, 1, 0x33, 0, 0, 6, 0x01, 0, 1])
    write_raw("bmp", "rle4-escapes.bmp", bmp(6, 4, 4, rle4, grey, compression=2))
    # 16-bit 5-6-5 with bit fields, top-down.
    pixels565 = b"".join(struct.pack("<H", (i * 2731) & 0xFFFF) for i in range(4 * 2))
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    write_raw("bmp", "bitfields565-topdown.bmp", bmp(4, -2, 16, pixels565, compression=3, masks=masks))
    write_raw("bmp", "rgb555.bmp", bmp(2, 2, 16, pixels565[:8]))
    # A version 5 header with an alpha mask.
    argb = b"".join(struct.pack("<I", 0x80FF4020 + i) for i in range(4))
    v5masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    v5 = struct.pack("<IiiHHIIiiII", 124, 2, 2, 1, 32, 3, len(argb), 0, 0, 0, 0) + v5masks + b"\0" * (124 - 56)
    write_raw("bmp", "v5-alpha.bmp", struct.pack("<2sIHHI", b"BM", 14 + 124 + len(argb), 0, 0, 14 + 124) + v5 + argb)

    for mode in ("1", "L", "LA", "P", "RGB", "RGBA", "I;16"):
        save("png", "pil-%s.png" % mode.lower().replace(";", ""), pattern(mode))
    p = pattern("P")
    p.info["transparency"] = 2
    save("png", "pil-p-trns.png", p, transparency=2)

    for mode, options, name in (("RGB", {}, "baseline"), ("L", {}, "grey"), ("RGB", {"progressive": True}, "progressive"),
                                ("CMYK", {}, "cmyk"), ("RGB", {"subsampling": 0, "quality": 95}, "444"),
                                ("RGB", {"optimize": True, "quality": 20}, "optimized")):
        save("jpeg", "pil-%s.jpg" % name, pattern(mode, 17, 9), **options)

    # Work that files claim: more scans than allowed, a file cut off in its image data and closed.
    write_raw("jpeg", "scans-600.jpg", progressive_jpeg(16, 16, 600))
    write_raw("jpeg", "scans-20.jpg", progressive_jpeg(24, 16, 20))
    buffer = io.BytesIO()
    pattern("RGB", 40, 24).save(buffer, "JPEG", quality=90)
    whole = buffer.getvalue()
    write_raw("jpeg", "cut-off-eoi.jpg", whole[:len(whole) * 2 // 3] + b"\xff\xd9")
    # Surplus data after the last row: more compressed data, more image-data chunks, a bad CRC.
    buffer = io.BytesIO()
    pattern("RGB").save(buffer, "PNG")
    png = buffer.getvalue()
    iend = png.rindex(b"IEND") - 4
    write_raw("png", "surplus.png", png[:iend] + png_chunk(b"IDAT", zlib.compress(b"\0" * 5000), False)
              + png_chunk(b"tEXt", b"x" * 100, False) + png[iend:])

    for mode, compression in (("RGB", "raw"), ("RGB", "tiff_lzw"), ("RGB", "packbits"), ("RGB", "tiff_adobe_deflate"),
                              ("L", "raw"), ("1", "group4"), ("RGBA", "tiff_lzw"), ("P", "raw"), ("I;16", "raw")):
        save("tiff", "pil-%s-%s.tif" % (mode.lower().replace(";", ""), compression), pattern(mode),
             compression=compression)

    save("gif", "pil-p.gif", pattern("P"))
    # An interlaced image larger than its screen, its data cut after the last visible row.
    gif = b"GIF89a" + struct.pack("<HHBBB", 4, 3, 0x81, 0, 0) + bytes(range(12))
    gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, 64, 40, 0x40) + b"\x02"
    gif += gif_codes([1] * (64 * 21)) + b"\x3b"
    write_raw("gif", "image-past-screen.gif", gif)
    save("gif", "pil-l.gif", pattern("L"))
    save("gif", "pil-transparent.gif", pattern("P"), transparency=1)
    save("gif", "pil-interlaced.gif", pattern("P", 9, 9), interlace=True)
    frames = [pattern("P"), pattern("P").transpose(Image.Transpose.FLIP_LEFT_RIGHT)]
    save("gif", "pil-two-frames.gif", frames[0], save_all=True, append_images=frames[1:], duration=40, loop=0)


if __name__ == "__main__":
    main()
