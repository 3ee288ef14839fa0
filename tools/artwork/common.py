"""Shared helpers: fonts, seeded randomness, noise, gradients, file output.

Nothing here may depend on the clock, the environment or hash ordering:
the same inputs must give the same bytes on every run.
"""

import os
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

# Font files are taken only from Debian packages, by absolute path, so the
# result never depends on which fonts happen to be configured on a desktop.
FONT_PACKAGES = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf": "fonts-dejavu-core",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf": "fonts-dejavu-core",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf": "fonts-liberation",
}


class MissingFontError(RuntimeError):
    pass


def font(path, size):
    """Load a TrueType font by absolute path, naming its Debian package if absent."""
    if not os.path.isfile(path):
        package = FONT_PACKAGES.get(path, "the Debian package that ships it")
        raise MissingFontError(
            f"font file {path} is missing; install it with: apt-get install -y {package}"
        )
    # The basic layout engine does not need libraqm, whose presence varies
    # between machines and would change glyph placement.
    return ImageFont.truetype(path, size, layout_engine=ImageFont.Layout.BASIC)


def rng(name):
    """A random generator seeded from a fixed string, one per drawing stage.

    Separate streams keep one stage's tweaks from reshuffling all the others.
    String seeds are hashed with SHA-512 by `random`, independent of PYTHONHASHSEED.
    """
    return random.Random("tarvelin-artwork/" + name)


def grain(size, r, low=0, high=255):
    """Per-pixel white noise as an 'L' image with values in [low, high]."""
    w, h = size
    im = Image.frombytes("L", (w, h), r.randbytes(w * h))
    if (low, high) != (0, 255):
        span = high - low
        im = im.point(lambda v: low + v * span // 255)
    return im


def value_noise(size, cell, r, octaves=1):
    """Smooth 'L' noise: a coarse random lattice blown up with bicubic filtering.

    cell is the feature size in pixels; each further octave halves it and
    counts half as much.  Blobs for camouflage and the stone's mottling come
    from thresholding or tinting this.
    """
    w, h = size
    result = None
    weight_total = 0.0
    weight = 1.0
    for _ in range(octaves):
        gw = max(2, w // cell + 3)
        gh = max(2, h // cell + 3)
        lattice = Image.frombytes("L", (gw, gh), r.randbytes(gw * gh))
        big = lattice.resize((gw * cell, gh * cell), Image.Resampling.BICUBIC)
        # A random offset hides the lattice alignment between octaves.
        ox = r.randrange(cell)
        oy = r.randrange(cell)
        layer = big.crop((ox, oy, ox + w, oy + h))
        if result is None:
            result = layer
        else:
            result = Image.blend(result, layer, weight / (weight_total + weight))
        weight_total += weight
        weight *= 0.5
        cell = max(2, cell // 2)
    return stretch(result)


def stretch(im):
    """Stretch an 'L' image so its values span 0..255 (noise sums bunch up)."""
    lo, hi = im.getextrema()
    if hi <= lo:
        return im
    return im.point(lambda v: (v - lo) * 255 // (hi - lo))


def vertical_gradient(size, stops):
    """An RGB image whose rows follow a list of (position 0..1, (r, g, b)) stops."""
    w, h = size
    column = Image.new("RGB", (1, h))
    px = column.load()
    for y in range(h):
        t = y / max(1, h - 1)
        px[0, y] = lerp_stops(stops, t)
    return column.resize((w, h), Image.Resampling.NEAREST)


def lerp_stops(stops, t):
    if t <= stops[0][0]:
        return stops[0][1]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            f = (t - t0) / (t1 - t0) if t1 > t0 else 0.0
            return tuple(round(a + (b - a) * f) for a, b in zip(c0, c1))
    return stops[-1][1]


def solid(size, colour):
    return Image.new("RGB", size, colour)


def paste_colour(base, colour, mask):
    """Paint a flat colour onto base through an 'L' mask."""
    base.paste(solid(base.size, colour), (0, 0), mask)


def scale_brightness(im, mask, factor):
    """Darken (factor < 1) or lighten im where mask is white, softly."""
    changed = im.point(lambda v: min(255, round(v * factor)))
    return Image.composite(changed, im, mask)


def soft_rect_mask(size, box, radius, feather):
    """A white rounded rectangle on black, blurred by feather pixels."""
    m = Image.new("L", size, 0)
    ImageDraw.Draw(m).rounded_rectangle(box, radius=radius, fill=255)
    if feather:
        m = m.filter(ImageFilter.GaussianBlur(feather))
    return m


def relief(height, strength=2.0, blur=1.0):
    """Light a height map ('L') from the upper left; 128 means flat.

    The difference between the map shifted towards and away from the light
    is the slope facing the light, which is what a raking light shows.
    """
    h = height.filter(ImageFilter.GaussianBlur(blur)) if blur else height
    toward = ImageChops.offset(h, 1, 1)
    away = ImageChops.offset(h, -1, -1)
    return ImageChops.subtract(toward, away, scale=1.0 / strength, offset=128)


def save_jpeg(im, path):
    """Baseline JFIF JPEG, quality 90, full-resolution colour.

    4:4:4 sampling keeps the edges of thin gold and coloured lines from
    bleeding; no EXIF or other metadata is written.
    """
    im.convert("RGB").save(
        path, "JPEG", quality=90, subsampling=0, optimize=False, progressive=False
    )


def save_png(im, path):
    # Pillow writes no tIME chunk unless asked, so PNGs stay reproducible.
    im.save(path, "PNG", optimize=False)
