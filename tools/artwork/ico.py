"""Writing Windows .ico files with palette (4 and 8 bits per pixel) images.

Pillow writes icons only as 32-bit or PNG entries; the classic 16- and
256-colour DIB entries that old shells and small-icon views pick are built
here by hand.

Each entry is a BITMAPINFOHEADER (height doubled, for the XOR image and the
AND mask stacked), the palette as BGRX quads, the colour indices bottom-up
with rows padded to 4 bytes, then the 1-bit AND mask bottom-up, padded the
same way.  A set mask bit means 'transparent'; those pixels must index
black so the XOR step leaves the screen untouched.
"""

import struct

from PIL import Image


def to_palette(rgba, bits):
    """Reduce an RGBA image to (indices, palette, mask) for a DIB entry.

    Index 0 is reserved for black, used by every transparent pixel.  The
    other 2**bits - 1 colours come from a median-cut palette of the opaque
    pixels, without dithering, which would only add noise at icon sizes.
    """
    w, h = rgba.size
    alpha = rgba.getchannel("A")
    opaque = alpha.point(lambda v: 255 if v >= 128 else 0)
    rgb = rgba.convert("RGB")
    # Transparent pixels take a colour that is already present so that they
    # do not spend a palette slot of their own.
    if opaque.getbbox() is None:
        filler = (0, 0, 0)
    else:
        filler = rgb.getpixel(next((x, y) for y in range(h) for x in range(w)
                                   if opaque.getpixel((x, y))))
    flat = Image.composite(rgb, Image.new("RGB", (w, h), filler), opaque)
    q = flat.quantize(colors=2 ** bits - 1, method=Image.Quantize.MEDIANCUT,
                      dither=Image.Dither.NONE)
    pal = q.getpalette()[: 3 * (2 ** bits - 1)]
    pal += [0] * (3 * (2 ** bits - 1) - len(pal))
    colours = [(0, 0, 0)] + [tuple(pal[i:i + 3]) for i in range(0, len(pal), 3)]
    src = q.load()
    op = opaque.load()
    indices = [[(src[x, y] + 1) if op[x, y] else 0 for x in range(w)] for y in range(h)]
    mask = [[0 if op[x, y] else 1 for x in range(w)] for y in range(h)]
    return indices, colours, mask


def _pack_rows(rows, bits):
    """Pack rows of small integers MSB-first, bottom row first, each padded to 4 bytes."""
    out = bytearray()
    per_byte = 8 // bits
    for row in reversed(rows):
        line = bytearray()
        for i in range(0, len(row), per_byte):
            byte = 0
            for j in range(per_byte):
                v = row[i + j] if i + j < len(row) else 0
                byte |= v << (8 - bits * (j + 1))
            line.append(byte)
        line += b"\0" * (-len(line) % 4)
        out += line
    return bytes(out)


def dib_entry(rgba, bits):
    """One icon image as the bytes of a BMP DIB (header, palette, XOR, AND)."""
    if bits not in (4, 8):
        raise ValueError("only 4- and 8-bit palette entries are written")
    w, h = rgba.size
    indices, colours, mask = to_palette(rgba, bits)
    xor = _pack_rows(indices, bits)
    and_mask = _pack_rows(mask, 1)
    header = struct.pack(
        "<IiiHHIIiiII",
        40,                 # biSize
        w,
        h * 2,              # XOR image plus AND mask
        1,                  # planes
        bits,
        0,                  # BI_RGB
        len(xor) + len(and_mask),
        0, 0,               # no resolution
        0,                  # all 2**bits palette entries present
        0,
    )
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    return header + palette + xor + and_mask


def write_ico(path, entries):
    """Write an .ico from (RGBA image, bits per pixel) pairs, in the given order."""
    blobs = [dib_entry(im, bits) for im, bits in entries]
    out = bytearray(struct.pack("<HHH", 0, 1, len(blobs)))
    offset = 6 + 16 * len(blobs)
    for (im, bits), blob in zip(entries, blobs):
        w, h = im.size
        if w > 256 or h > 256:
            raise ValueError("icon images are at most 256 pixels")
        out += struct.pack(
            "<BBBBHHII",
            w % 256, h % 256,                 # 0 stands for 256
            16 if bits == 4 else 0,           # colour count, 0 when 256 or more
            0, 1, bits, len(blob), offset,
        )
        offset += len(blob)
    for blob in blobs:
        out += blob
    with open(path, "wb") as f:
        f.write(out)
