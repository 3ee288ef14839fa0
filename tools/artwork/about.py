"""The About box picture: a carved stone calendar wheel with a sun face.

600 x 468, shown centred in a 594 wide window (3 columns lost each side).
The program covers the top corners (16,16 and 481,16, each 97 x 65) with a
panel and a button, writes a yellow line at 50,356 (514 x 45) and the
picture itself carries a small credit to the maker at the bottom.

Everything carved is drawn as a height map first (128 = flat ground,
brighter = raised) and then lit from the upper left, so wheel, glyphs and
face share one consistent relief.
"""

import math

from PIL import Image, ImageChops, ImageDraw, ImageFilter

from . import common
from .common import font, rng

SIZE = (600, 468)
S = 2                                   # supersampling
CENTRE = (300, 174)
R_OUTER = 166
YELLOW_LINE = (50, 356, 564, 401)
CREDIT_TEXT = "Design by Кродек"
CREDIT_Y = 453                          # centre line of the credit

SERIF_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"
SERIF_ITALIC = "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf"

# Pre-reform spelling and a few archaic letters make the ring look old;
# it is decoration and is not meant to be read.
RING_TEXT = ("ТАВРЕМИНЪ \u2022 СЛОВЕСА КОМПЬЮТЕРНЫЯ \u2022 "
             "ЛѢТОПИСЬ ЖАРГОНА \u2022 КВАРСЕТЪ \u2022 ѲИТА І ѴСЕ \u2022 ")

FLAT = 128
RAISED = 178
HIGH = 214
GROOVE = 62


def P(v):
    """Picture coordinate to canvas coordinate."""
    return v * S


def W(v):
    """A line width on the canvas: Pillow wants a whole number."""
    return max(1, round(v * S))


def polar(r, a):
    """Point at radius r, angle a (radians, 0 = up, clockwise) round the centre."""
    cx, cy = CENTRE
    return (P(cx + r * math.sin(a)), P(cy - r * math.cos(a)))


def circle(d, r, **kw):
    cx, cy = P(CENTRE[0]), P(CENTRE[1])
    rr = P(r)
    d.ellipse((cx - rr, cy - rr, cx + rr, cy + rr), **kw)


def ring_line(d, r, value, width=1.5):
    circle(d, r, outline=value, width=W(width))


def wedge(d, r0, r1, a0, a1, value, steps=12):
    pts = [polar(r1, a0 + (a1 - a0) * i / steps) for i in range(steps + 1)]
    pts += [polar(r0, a1 - (a1 - a0) * i / steps) for i in range(steps + 1)]
    d.polygon(pts, fill=value)


# --- glyphs --------------------------------------------------------------------

def glyph_tile(r, size):
    """A square 'L' tile with one made-up glyph, in the manner of carved day signs.

    Background 0 means 'leave the carving alone'; other values are heights.
    """
    t = Image.new("L", (size, size), 0)
    d = ImageDraw.Draw(t)
    m = size * 0.08
    lw = max(2, round(size * 0.07))
    d.rounded_rectangle((m, m, size - m, size - m), radius=size * 0.18,
                        fill=RAISED, outline=GROOVE, width=lw)
    c = size / 2
    q = size * 0.22
    kind = r.randrange(9)
    if kind == 0:      # eye: ring with a raised pupil
        d.ellipse((c - q * 1.2, c - q * 0.8, c + q * 1.2, c + q * 0.8), outline=GROOVE, width=lw)
        d.ellipse((c - q * 0.35, c - q * 0.35, c + q * 0.35, c + q * 0.35), fill=HIGH)
    elif kind == 1:    # three dots over a bar, like a numeral
        for i in (-1, 0, 1):
            x = c + i * q * 0.9
            d.ellipse((x - q * 0.3, c - q * 0.9, x + q * 0.3, c - q * 0.3), fill=GROOVE)
        d.rectangle((c - q * 1.3, c + q * 0.2, c + q * 1.3, c + q * 0.6), fill=GROOVE)
    elif kind == 2:    # concentric rings
        for k, v in ((1.3, GROOVE), (0.8, HIGH), (0.35, GROOVE)):
            d.ellipse((c - q * k, c - q * k, c + q * k, c + q * k), outline=v, width=lw)
    elif kind == 3:    # stepped fret
        pts = [(c - q * 1.3, c + q), (c - q * 0.4, c + q), (c - q * 0.4, c),
               (c + q * 0.4, c), (c + q * 0.4, c - q), (c + q * 1.3, c - q)]
        d.line(pts, fill=GROOVE, width=lw)
    elif kind == 4:    # cross with dots in the quarters
        d.rectangle((c - q * 0.2, c - q * 1.3, c + q * 0.2, c + q * 1.3), fill=GROOVE)
        d.rectangle((c - q * 1.3, c - q * 0.2, c + q * 1.3, c + q * 0.2), fill=GROOVE)
        for sx in (-1, 1):
            for sy in (-1, 1):
                x, y = c + sx * q * 0.75, c + sy * q * 0.75
                d.ellipse((x - q * 0.22, y - q * 0.22, x + q * 0.22, y + q * 0.22), fill=HIGH)
    elif kind == 5:    # zigzag water
        for row in (-0.5, 0.5):
            pts = [(c - q * 1.3 + i * q * 0.65, c + row * q + (q * 0.3 if i % 2 else -q * 0.3))
                   for i in range(5)]
            d.line(pts, fill=GROOVE, width=lw)
    elif kind == 6:    # spiral made of arcs
        for i, k in enumerate((1.3, 1.0, 0.7, 0.4)):
            a0 = 0 if i % 2 == 0 else 180
            d.arc((c - q * k, c - q * k, c + q * k, c + q * k), a0, a0 + 200, fill=GROOVE, width=lw)
    elif kind == 7:    # head in profile: a notched circle with an eye
        d.pieslice((c - q * 1.3, c - q * 1.3, c + q * 1.3, c + q * 1.3), 20, 340, fill=HIGH,
                   outline=GROOVE, width=lw)
        d.ellipse((c - q * 0.3, c - q * 0.7, c + q * 0.1, c - q * 0.3), fill=GROOVE)
    else:              # bars, as on a tally
        for i in range(3):
            x = c - q + i * q
            d.rectangle((x - q * 0.15, c - q * 1.2, x + q * 0.15, c + q * 1.2), fill=GROOVE)
    return t


def paste_tile(height, tile, centre, angle_deg):
    """Put a glyph tile on the height map, rotated to face outward from the wheel."""
    rot = tile.rotate(angle_deg, resample=Image.Resampling.BICUBIC, expand=True)
    mask = rot.point(lambda v: 255 if v > 8 else 0)
    x = round(centre[0] - rot.width / 2)
    y = round(centre[1] - rot.height / 2)
    height.paste(rot, (x, y), mask)


# --- the wheel -------------------------------------------------------------------

def draw_wheel(height, wash):
    """Carve the calendar wheel into the height map; paint its colour wash."""
    r = rng("about-wheel")
    d = ImageDraw.Draw(height)
    w = ImageDraw.Draw(wash)

    # The stone disc, standing proud of the ground.
    circle(d, R_OUTER, fill=RAISED)
    ring_line(d, R_OUTER - 1, GROOVE, 2)

    # Outer band: tick marks and dots, the days of the count.
    for ring_r in (150, 122, 96, 70):
        ring_line(d, ring_r, GROOVE, 2.2)
    n_ticks = 104
    for i in range(n_ticks):
        a = 2 * math.pi * i / n_ticks
        if i % 4 == 0:
            x, y = polar(159, a)
            rr = P(2.4)
            d.ellipse((x - rr, y - rr, x + rr, y + rr), fill=GROOVE)
        else:
            d.line((polar(153, a), polar(164 if i % 2 else 160, a)),
                   fill=GROOVE, width=W(1))
    # Eight knots binding the outer band, at the main directions.
    for i in range(8):
        a = 2 * math.pi * (i + 0.5) / 8
        wedge(d, 151, 165, a - 0.035, a + 0.035, HIGH)

    # Glyph band: twenty day signs in cartouches.
    n_signs = 20
    for i in range(n_signs):
        a0 = 2 * math.pi * i / n_signs
        d.line((polar(123, a0), polar(149, a0)), fill=GROOVE, width=W(2))
        a = a0 + math.pi / n_signs
        paste_tile(height, glyph_tile(r, P(25)), polar(136, a), -math.degrees(a))
        # Alternate signs are painted a faded red ochre, as old stones were.
        if i % 2 == 0:
            wedge(w, 123, 149, a0 + 0.02, a0 + 2 * math.pi / n_signs - 0.02, (176, 104, 70))

    # Lettering band: archaic letters cut round the wheel.
    carve_ring_text(height, wash, RING_TEXT, 109, 15)

    # Inner band: eight great rays and small dots between them.
    for i in range(8):
        a = 2 * math.pi * i / 8
        tip = polar(95, a)
        d.polygon([polar(71, a - 0.24), tip, polar(71, a + 0.24)], fill=HIGH, outline=GROOVE)
        w.polygon([polar(71, a - 0.24), tip, polar(71, a + 0.24)], fill=(214, 170, 86))
        # A dot on either flank of each ray.
        for k in (-1, 1):
            x, y = polar(84, a + k * 0.44)
            rr = P(2.6)
            d.ellipse((x - rr, y - rr, x + rr, y + rr), fill=GROOVE)
    for i in range(8):
        a = 2 * math.pi * (i + 0.5) / 8
        d.polygon([polar(72, a - 0.09), polar(88, a), polar(72, a + 0.09)], fill=HIGH)

    draw_sun_face(d, w)


def carve_ring_text(height, wash, text, radius, size):
    """Cut letters into the height map along a circle, each upright to the rim.

    The cuts are also darkened in the wash, like letters rubbed with soot.
    """
    ft = font(SERIF_BOLD, P(size))
    probe = ImageDraw.Draw(Image.new("L", (1, 1)))
    # Word gaps are widened so the words stay apart once the letters are spread.
    widths = [probe.textlength(ch, font=ft) * (1.8 if ch == " " else 1.0) for ch in text]
    circumference = 2 * math.pi * P(radius)
    # Spread the letters evenly so the text closes exactly on itself.
    extra = (circumference - sum(widths)) / len(text)
    a = 0.0
    box = P(size) * 2
    for ch, wdt in zip(text, widths):
        mid = a + (wdt / 2) / P(radius)
        if ch != " ":
            tile = Image.new("L", (box, box), 0)
            td = ImageDraw.Draw(tile)
            td.text((box / 2, box / 2), ch, font=ft, fill=255, anchor="mm")
            rot = tile.rotate(-math.degrees(mid), resample=Image.Resampling.BICUBIC)
            x, y = polar(radius, mid)
            where = (round(x - box / 2), round(y - box / 2),
                     round(x + box / 2), round(y + box / 2))
            height.paste(GROOVE - 10, where, rot)
            wash.paste((120, 84, 56), where, rot)
        a += (wdt + extra) / P(radius)


def draw_sun_face(d, w):
    """The sun at the centre: rays, a round face, eyes, nose, mouth, ear discs."""
    cx, cy = P(CENTRE[0]), P(CENTRE[1])

    def E(x0, y0, x1, y1, **kw):
        d.ellipse((cx + P(x0), cy + P(y0), cx + P(x1), cy + P(y1)), **kw)

    # Sixteen rays round the face, long and short by turns.
    for i in range(16):
        a = 2 * math.pi * i / 16
        reach = 68 if i % 2 == 0 else 60
        pts = [polar(46, a - 0.16), polar(reach, a), polar(46, a + 0.16)]
        d.polygon(pts, fill=HIGH, outline=GROOVE)
        w.polygon(pts, fill=(226, 176, 80))
    circle(d, 47, fill=GROOVE)
    circle(d, 45, fill=HIGH)
    circle(w, 47, fill=(232, 184, 92))

    # Ear discs.
    for sx in (-1, 1):
        E(sx * 42 - 7, -6, sx * 42 + 7, 8, fill=RAISED, outline=GROOVE, width=W(1.5))
        E(sx * 42 - 2.5, -1.5, sx * 42 + 2.5, 3.5, fill=GROOVE)
    # Brow ridge, eyes with raised pupils, cheeks.
    for sx in (-1, 1):
        x = sx * 16
        d.arc((cx + P(x - 12), cy + P(-26), cx + P(x + 12), cy + P(-6)), 200, 340,
              fill=GROOVE, width=W(2.2))
        E(x - 10, -15, x + 10, -5, fill=GROOVE)
        E(x - 4, -13, x + 4, -7, fill=255)
        E(sx * 25 - 5, 6, sx * 25 + 5, 14, outline=GROOVE, width=W(1.4))
    # Nose: a raised wedge with two nostrils.
    d.polygon([(cx - P(3), cy - P(10)), (cx + P(3), cy - P(10)),
               (cx + P(8), cy + P(10)), (cx - P(8), cy + P(10))], fill=255, outline=GROOVE)
    for sx in (-1, 1):
        E(sx * 4.5 - 2, 6, sx * 4.5 + 2, 10, fill=GROOVE)
    # Open mouth with teeth and the tongue put out, as on the old sun stones.
    E(-13, 16, 13, 30, fill=GROOVE)
    d.rectangle((cx - P(9), cy + P(16.5), cx + P(9), cy + P(19.5)), fill=HIGH)
    d.polygon([(cx - P(5), cy + P(22)), (cx + P(5), cy + P(22)), (cx, cy + P(40))],
              fill=HIGH, outline=GROOVE)
    w.polygon([(cx - P(5), cy + P(22)), (cx + P(5), cy + P(22)), (cx, cy + P(40))],
              fill=(196, 96, 70))
    # A band across the forehead.
    d.rectangle((cx - P(26), cy - P(36), cx + P(26), cy - P(31)), fill=GROOVE)
    for i in range(-3, 4):
        E(i * 7 - 1.5, -35, i * 7 + 1.5, -32, fill=HIGH)


# --- the side columns ---------------------------------------------------------------

def draw_columns(height, wash):
    """Two columns of glyph blocks at each side, as on a carved stele."""
    r = rng("about-columns")
    d = ImageDraw.Draw(height)
    w = ImageDraw.Draw(wash)
    block = 40
    # A sunken panel behind each pair of columns.
    for x0, x1 in ((14, 98), (502, 586)):
        d.rounded_rectangle((P(x0), P(88), P(x1), P(346)), radius=P(6),
                            fill=FLAT - 22, outline=GROOVE, width=W(1.5))
    for cx0 in (18, 58, 506, 546):
        for row in range(6):
            y0 = 92 + row * 42
            tile = glyph_tile(r, P(block - 2))
            paste_tile(height, tile, (P(cx0 + block / 2 - 1), P(y0 + block / 2)), 0)
            # Faded paint on every other block, in a chequer across the pair.
            if (row + cx0 // 40) % 2 == 0:
                w.rounded_rectangle((P(cx0 + 2), P(y0 + 3), P(cx0 + block - 4), P(y0 + block - 3)),
                                    radius=P(6), fill=(188, 120, 80))


# --- ground and colour -----------------------------------------------------------------

def ground():
    """Parchment-coloured stone that darkens towards the bottom."""
    r = rng("about-ground")
    img = common.vertical_gradient(SIZE, [
        (0.00, (226, 210, 170)),
        (0.45, (210, 188, 142)),
        (0.66, (166, 136, 92)),
        (0.74, (84, 62, 38)),
        (0.80, (50, 34, 20)),
        (1.00, (30, 20, 12)),
    ])
    mottle = common.value_noise(SIZE, 40, r, octaves=4)
    dark = img.point(lambda v: v * 78 // 100)
    img = Image.composite(dark, img, mottle.point(lambda v: max(0, v - 96)))
    grain = common.grain(SIZE, r, 0, 14)
    img = ImageChops.subtract(img, Image.merge("RGB", (grain,) * 3))
    return img


def cast_shadow(img):
    """The wheel stands off the ground: a soft shadow to the lower right."""
    m = Image.new("L", SIZE, 0)
    cx, cy = CENTRE
    rr = R_OUTER
    ImageDraw.Draw(m).ellipse((cx - rr + 4, cy - rr + 5, cx + rr + 4, cy + rr + 5), fill=150)
    m = m.filter(ImageFilter.GaussianBlur(5))
    disc = Image.new("L", SIZE, 0)
    ImageDraw.Draw(disc).ellipse((cx - rr, cy - rr, cx + rr, cy + rr), fill=255)
    m = ImageChops.subtract(m, disc)
    return Image.composite(common.solid(SIZE, (40, 28, 16)), img, m)


def credit(img):
    d = ImageDraw.Draw(img)
    ft = font(SERIF_ITALIC, 15)
    d.text((SIZE[0] / 2 + 1, CREDIT_Y + 1), CREDIT_TEXT, font=ft, fill=(14, 9, 5), anchor="mm")
    d.text((SIZE[0] / 2, CREDIT_Y), CREDIT_TEXT, font=ft, fill=(176, 148, 104), anchor="mm")


def render():
    w, h = SIZE
    height = Image.new("L", (P(w), P(h)), FLAT)
    wash = Image.new("RGB", (P(w), P(h)), (255, 255, 255))
    draw_columns(height, wash)
    draw_wheel(height, wash)

    # Raking light on the carving, plus deeper shade down in the grooves.
    lit = common.relief(height, strength=0.75, blur=P(1.0))
    lit = lit.resize(SIZE, Image.Resampling.LANCZOS)
    occl = height.filter(ImageFilter.GaussianBlur(P(1.5))).resize(SIZE, Image.Resampling.LANCZOS)
    occl = occl.point(lambda v: 255 if v >= FLAT else 110 + (v * 145) // FLAT)
    wash = wash.resize(SIZE, Image.Resampling.LANCZOS)

    img = ground()
    img = cast_shadow(img)
    # Paint wash as a faint glaze: multiply, then mix back most of the stone.
    img = Image.blend(img, ImageChops.multiply(img, wash), 0.55)
    img = ImageChops.overlay(img, Image.merge("RGB", (lit,) * 3))
    img = ImageChops.multiply(img, Image.merge("RGB", (occl,) * 3))

    # The same fall-off as the ground, so the lower rim sinks into shadow
    # and the yellow line has a dark field to sit on.
    shade = common.vertical_gradient(SIZE, [
        (0.00, (255, 255, 255)), (0.64, (255, 255, 255)),
        (0.75, (130, 130, 130)), (1.00, (96, 96, 96)),
    ])
    img = ImageChops.multiply(img, shade)
    credit(img)
    return img
