"""The program icon: a gold serif 'Т' on a small dark-green circuit board.

Every size is drawn from the same proportions, with edges snapped to the
target pixel grid, so the 16 px icon stays sharp instead of being a blurred
copy of the big one.
"""

import os

from PIL import Image, ImageDraw, ImageFilter

from . import common
from .ico import write_ico

PNG_SIZES = (16, 32, 48, 64, 128, 256)
ICO_SIZES = (48, 32, 16)

BOARD_TOP = (30, 96, 48)
BOARD_BOTTOM = (8, 44, 20)
BOARD_RIM = (4, 22, 9)
BOARD_LIGHT = (70, 140, 80)
TRACE = (52, 132, 68)
PAD = (196, 158, 70)
OUTLINE = (58, 32, 4)
GOLD_STOPS = [
    (0.00, (255, 244, 176)),
    (0.35, (244, 200, 84)),
    (0.70, (206, 144, 36)),
    (1.00, (236, 186, 78)),
]

# The letter, as rectangles in fractions of the icon size: crossbar, the
# drop serifs at its ends, stem, foot serif.
T_PARTS = [
    (0.17, 0.15, 0.83, 0.34),
    (0.17, 0.15, 0.27, 0.42),
    (0.73, 0.15, 0.83, 0.42),
    (0.39, 0.15, 0.61, 0.86),
    (0.31, 0.78, 0.69, 0.86),
]

# Copper runs in the free corners below the crossbar: polylines and a pad
# at the end of each, in the same fractions.
TRACES = [
    [(0.00, 0.50), (0.10, 0.50), (0.22, 0.62), (0.22, 0.66)],
    [(1.00, 0.50), (0.90, 0.50), (0.78, 0.62), (0.78, 0.66)],
    [(0.12, 1.00), (0.12, 0.86)],
    [(0.88, 1.00), (0.88, 0.86)],
]


def snap(v, n):
    """A fraction of the icon as a whole pixel count, so edges fall on pixels."""
    return round(v * n)


def render(n):
    """The icon at n x n pixels, RGBA."""
    k = max(2, 512 // n)          # supersampling; snapped edges stay sharp
    big = n * k
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)

    def box(x0, y0, x1, y1):
        return (snap(x0, n) * k, snap(y0, n) * k, snap(x1, n) * k - 1, snap(y1, n) * k - 1)

    # The board: rounded square with a dark rim and a lit top-left edge.
    radius = max(1, round(n * 0.14)) * k
    rim = max(1, round(n / 32)) * k
    board = common.vertical_gradient((big, big), [(0, BOARD_TOP), (1, BOARD_BOTTOM)])
    shape = Image.new("L", (big, big), 0)
    ImageDraw.Draw(shape).rounded_rectangle((0, 0, big - 1, big - 1), radius=radius, fill=255)
    img.paste(BOARD_RIM + (255,), (0, 0), shape)
    inner = Image.new("L", (big, big), 0)
    ImageDraw.Draw(inner).rounded_rectangle((rim, rim, big - 1 - rim, big - 1 - rim),
                                            radius=max(k, radius - rim), fill=255)
    img.paste(board.convert("RGBA"), (0, 0), inner)
    if n >= 32:
        d.arc((rim, rim, rim + 2 * radius, rim + 2 * radius), 180, 270, fill=BOARD_LIGHT, width=k)
        d.line((rim + radius, rim, big - rim - radius, rim), fill=BOARD_LIGHT, width=k)
        d.line((rim, rim + radius, rim, big - rim - radius), fill=BOARD_LIGHT, width=k)

    # Copper and pads; the pads are dropped at 16 px where they would only be specks.
    tw = max(1, round(n / 20)) * k
    for line in TRACES:
        pts = [(snap(x, n) * k + tw // 2, snap(y, n) * k + tw // 2) for x, y in line]
        d.line(pts, fill=TRACE, width=tw, joint="curve")
        if n >= 32:
            px, py = pts[-1]
            pr = max(1.5, n / 18) * k
            d.ellipse((px - pr, py - pr, px + pr, py + pr), fill=PAD)
            d.ellipse((px - pr * 0.4, py - pr * 0.4, px + pr * 0.4, py + pr * 0.4),
                      fill=BOARD_RIM)
    # Whatever the traces drew past the rounded corners is cut away again.
    img.putalpha(Image.composite(img.getchannel("A"), Image.new("L", img.size, 0), shape))

    # The letter: dark outline, then the gold with a lighter left flank.
    letter = Image.new("L", (big, big), 0)
    ld = ImageDraw.Draw(letter)
    for part in T_PARTS:
        ld.rectangle(box(*part), fill=255)
    line = max(1, round(n / 32)) * k
    outline = letter.filter(ImageFilter.MaxFilter(2 * line + 1))
    img.paste(OUTLINE + (255,), (0, 0), outline)
    top, bottom = snap(0.15, n) * k, snap(0.86, n) * k
    stops = [((top + t * (bottom - top)) / big, c) for t, c in GOLD_STOPS]
    gold = common.vertical_gradient((big, big), stops)
    img.paste(gold.convert("RGBA"), (0, 0), letter)
    if n >= 32:
        # A highlight down the stem's left side and along the crossbar's top.
        hl = max(1, round(n / 40)) * k
        x0, y0, _, y1 = box(*T_PARTS[3])
        d.rectangle((x0, snap(0.34, n) * k, x0 + hl - 1, y1), fill=(255, 240, 180))
        x0, y0, x1, _ = box(*T_PARTS[0])
        d.rectangle((x0, y0, x1, y0 + hl - 1), fill=(255, 250, 214))

    return img.resize((n, n), Image.Resampling.BOX)


def write_all(folder):
    """Write tarvelin.ico and the PNG set into folder; return the paths."""
    paths = []
    images = {n: render(n) for n in PNG_SIZES}
    for n in PNG_SIZES:
        path = os.path.join(folder, f"tarvelin-{n}.png")
        common.save_png(images[n], path)
        paths.append(path)
    path = os.path.join(folder, "tarvelin.ico")
    # Largest first, 256 colours before 16 colours at each size.
    write_ico(path, [(images[n], bits) for n in ICO_SIZES for bits in (8, 4)])
    paths.append(path)
    return paths
