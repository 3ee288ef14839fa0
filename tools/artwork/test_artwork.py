"""Tests for the artwork generator.

Run with:  /usr/bin/python3 -m unittest discover -s tools/artwork -t tools
"""

import hashlib
import io
import os
import struct
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

from PIL import Image
from PIL.IcoImagePlugin import IcoFile

from artwork import common
from artwork.ico import write_ico

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(TOOLS, "make_artwork.py")
YELLOW_LUMINANCE = 0.9278       # relative luminance of #FFFF00


def fixture(size):
    """A small RGBA picture: 6 colours, a transparent border, one loose hole.

    Few enough colours that even the 16-colour entry must keep them exactly.
    """
    w, h = size
    im = Image.new("RGBA", size, (0, 0, 0, 0))
    colours = [(200, 30, 30), (30, 200, 30), (30, 30, 200),
               (250, 220, 90), (10, 60, 20), (255, 255, 255)]
    for y in range(1, h - 1):
        for x in range(1, w - 1):
            im.putpixel((x, y), colours[(x * 3 + y) % len(colours)] + (255,))
    im.putpixel((w // 2, h // 2), (0, 0, 0, 0))
    return im


def luminance(rgb):
    def lin(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)


def yellow_contrast(path, box):
    """Contrast ratio of yellow text against the brightest 1% of the box."""
    with Image.open(path) as im:
        pixels = im.convert("RGB").crop(box).getdata()
    lums = sorted(luminance(p) for p in pixels)
    bright = lums[int(len(lums) * 0.99)]
    return (YELLOW_LUMINANCE + 0.05) / (bright + 0.05)


def jpeg_markers(data):
    """The marker codes of a JPEG up to the start of scan."""
    markers, i = [], 2
    while i < len(data):
        marker = data[i + 1]
        markers.append(marker)
        if marker == 0xDA:
            break
        i += 2 + struct.unpack(">H", data[i + 2:i + 4])[0]
    return markers


class IcoWriterTest(unittest.TestCase):
    # 20 px wide rows need padding in both the 4-bit and the mask bitmaps.
    CASES = [(16, 4), (16, 8), (20, 4), (20, 8), (48, 8)]

    def write(self, entries):
        buf = io.BytesIO()
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "t.ico")
            write_ico(path, entries)
            with open(path, "rb") as f:
                buf.write(f.read())
        return buf.getvalue()

    def test_entries_decode_to_the_source_pixels(self):
        entries = [(fixture((n, n)), bits) for n, bits in self.CASES]
        ico = IcoFile(io.BytesIO(self.write(entries)))
        self.assertEqual(len(ico.entry), len(entries))
        # Pillow reorders the entries, so find each one by size and depth.
        frames = {(e["width"], e["bpp"]): i for i, e in enumerate(ico.entry)}
        for src, bits in entries:
            with self.subTest(size=src.size, bits=bits):
                got = ico.frame(frames[(src.width, bits)]).convert("RGBA")
                self.assertEqual(got.size, src.size)
                for xy in [(x, y) for y in range(src.height) for x in range(src.width)]:
                    want = src.getpixel(xy)
                    have = got.getpixel(xy)
                    if want[3] == 0:
                        self.assertEqual(have[3], 0, xy)
                    else:
                        self.assertEqual(have, want, xy)

    def test_layout_and_transparent_pixels_index_black(self):
        # Windows draws the XOR bitmap over the masked screen, so transparent
        # pixels must point at a black palette entry; readers that apply the
        # mask themselves would never notice if they did not.
        entries = [(fixture((n, n)), bits) for n, bits in self.CASES]
        data = self.write(entries)
        reserved, kind, count = struct.unpack_from("<HHH", data, 0)
        self.assertEqual((reserved, kind, count), (0, 1, len(entries)))
        expected_offset = 6 + 16 * count
        for i, (src, bits) in enumerate(entries):
            with self.subTest(size=src.size, bits=bits):
                w, h, ncol, _, planes, bpp, length, offset = struct.unpack_from(
                    "<BBBBHHII", data, 6 + 16 * i)
                self.assertEqual((w, h, planes, bpp), (src.width, src.height, 1, bits))
                self.assertEqual(ncol, 16 if bits == 4 else 0)
                self.assertEqual(offset, expected_offset)
                expected_offset += length
                hdr = struct.unpack_from("<IiiHHI", data, offset)
                self.assertEqual(hdr, (40, src.width, 2 * src.height, 1, bits, 0))
                palette = offset + 40
                self.assertEqual(data[palette:palette + 3], b"\0\0\0")
                xor = palette + 4 * 2 ** bits
                stride = (src.width * bits + 31) // 32 * 4
                mask_stride = (src.width + 31) // 32 * 4
                self.assertEqual(length, 40 + 4 * 2 ** bits
                                 + (stride + mask_stride) * src.height)
                # The hole in the middle: rows are stored bottom-up.
                x, y = src.width // 2, src.height // 2
                row = xor + (src.height - 1 - y) * stride
                value = data[row + x * bits // 8]
                index = (value >> (4 * (1 - x % 2))) & 15 if bits == 4 else value
                self.assertEqual(index, 0)
        self.assertEqual(expected_offset, len(data))


class GeneratedArtworkTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.runs = []
        for name in ("a", "b"):
            out = os.path.join(cls.tmp.name, name)
            subprocess.run([sys.executable, SCRIPT, out], check=True,
                           stdout=subprocess.DEVNULL)
            cls.runs.append(out)
        cls.out = cls.runs[0]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.out, *parts)

    def test_two_runs_give_identical_files(self):
        def digests(root):
            result = {}
            for folder, _, files in os.walk(root):
                for f in files:
                    p = os.path.join(folder, f)
                    with open(p, "rb") as fh:
                        result[os.path.relpath(p, root)] = hashlib.sha256(fh.read()).hexdigest()
            return result
        first, second = digests(self.runs[0]), digests(self.runs[1])
        self.assertEqual(len(first), 9)
        self.assertEqual(first, second)
        # The committed pictures are the generator's: a build never needs to run it.
        committed = os.path.join(os.path.dirname(SCRIPT), os.pardir, "resources")
        for name, digest in first.items():
            with open(os.path.join(committed, name), "rb") as fh:
                self.assertEqual(hashlib.sha256(fh.read()).hexdigest(), digest, name)

    def test_pictures_are_baseline_jfif_of_the_right_size(self):
        for name, size in (("background.jpg", (600, 512)), ("about.jpg", (600, 468))):
            with self.subTest(name=name):
                with open(self.path(name), "rb") as f:
                    data = f.read()
                markers = jpeg_markers(data)
                self.assertEqual(markers[0], 0xE0)            # APP0 first...
                self.assertEqual(data[6:11], b"JFIF\0")       # ...and it is JFIF
                self.assertIn(0xC0, markers)                  # baseline frame
                self.assertNotIn(0xC2, markers)               # not progressive
                with Image.open(self.path(name)) as im:
                    self.assertEqual((im.size, im.mode), (size, "RGB"))

    def test_icons(self):
        for n in (16, 32, 48, 64, 128, 256):
            with self.subTest(png=n):
                with Image.open(self.path("icon", f"tarvelin-{n}.png")) as im:
                    self.assertEqual((im.size, im.mode), ((n, n), "RGBA"))
        with open(self.path("icon", "tarvelin.ico"), "rb") as f:
            ico = IcoFile(f)
            kinds = sorted((e["width"], e["bpp"]) for e in ico.entry)
            self.assertEqual(kinds, [(16, 4), (16, 8), (32, 4), (32, 8), (48, 4), (48, 8)])

    def test_yellow_text_areas_are_dark(self):
        # Yellow text must keep at least 7:1 contrast where the program
        # writes it: links, the warning under the hidden text view, and the
        # bottom line of the About box.
        cases = [
            ("background.jpg", (464, 62, 577, 178)),
            ("background.jpg", (144, 192, 450, 394)),
            ("about.jpg", (50, 356, 565, 402)),
        ]
        for name, box in cases:
            with self.subTest(name=name, box=box):
                self.assertGreaterEqual(yellow_contrast(self.path(name), box), 7.0)


class MissingFontTest(unittest.TestCase):
    def test_names_the_debian_package(self):
        import make_artwork
        err = io.StringIO()
        with tempfile.TemporaryDirectory() as tmp, \
                mock.patch.object(common.os.path, "isfile", return_value=False), \
                mock.patch.object(sys, "stderr", err):
            self.assertEqual(make_artwork.main(["make_artwork.py", tmp]), 1)
        self.assertIn("apt-get install -y fonts-", err.getvalue())


if __name__ == "__main__":
    unittest.main()
