"""The main window's background: circuit board on top, camouflage below.

Layout of the 600 x 512 picture as the window uses it (x0, y0, x1, y1):
  title strip         8,   8 .. 585,  57   gold title, busiest part
  keyboard           16,  64 .. 449, 177   33 grey keys on a 40 px grid
  links             464,  62 .. 576, 177   yellow italic text: keep dark
  text view          16, 192 .. 576, 392   grey box, may be hidden...
  warning           144, 192 .. 449, 393   ...then yellow text shows here
  stripes            16, 410 .. 576, 469   white, blue, red
  never seen        x >= 592 or y >= 485
"""

from PIL import Image, ImageChops, ImageDraw, ImageFilter

from . import common
from .common import font, rng
from .pcb import Board, MASK, MASK_DARK, SILK

SIZE = (600, 512)
SCALE = 3           # supersampling for vector detail
BOARD_EDGE = 186    # the board ends here and the camouflage cloth shows below

TITLE_BOX = (8, 8, 585, 57)
KEYS_BOX = (16, 64, 449, 177)
LINKS_BOX = (464, 62, 576, 177)
WARNING_BOX = (144, 192, 449, 393)

TITLE_TEXT = "ТАВРЕМИН"
TITLE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"
SILK_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


# --- the board ---------------------------------------------------------------

def board_base():
    """Solder-mask green with the faint weave of the glass-fibre laminate."""
    w, h = SIZE
    r = rng("board-base")
    base = common.solid(SIZE, MASK)
    # Broad mottling: the mask is never perfectly even.
    mottle = common.value_noise(SIZE, 90, r, octaves=3)
    base = Image.composite(common.solid(SIZE, MASK_DARK), base,
                           mottle.point(lambda v: v * 150 // 255))
    # Weave: two sets of fine stripes, crossed, barely visible.
    weave = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(weave)
    for x in range(0, w, 3):
        d.line((x, 0, x, h), fill=18)
    for y in range(0, h, 3):
        d.line((0, y, w, y), fill=18)
    weave = weave.filter(ImageFilter.GaussianBlur(0.6))
    base = ImageChops.add(base, Image.merge("RGB", (weave, weave, weave)).point(lambda v: v // 3))
    speck = common.grain(SIZE, r, 0, 10)
    base = ImageChops.subtract(base, Image.merge("RGB", (speck, speck, speck)))
    return base


def key_cells():
    """Rectangles of the 33 on-screen keys (11 columns x 3 rows, 40 px grid)."""
    cells = []
    for row in range(3):
        for col in range(11):
            x = 16 + col * 40
            y = 64 + row * 40
            cells.append((x, y, x + 33, y + 33))
    return cells


def draw_board_traces(board):
    """All copper: structured runs in the key gaps, routed traces elsewhere."""
    r = rng("board-traces")
    silk = font(SILK_FONT, 5 * SCALE)

    # The links column stays plain so its yellow text reads; under the keys
    # nothing would show, so random traces keep out of both.
    board.keepout = [
        (LINKS_BOX[0] - 4, LINKS_BOX[1] - 2, LINKS_BOX[2] + 4, LINKS_BOX[3] + 4),
    ] + [(x0 - 1, y0 - 1, x1 + 1, y1 + 1) for x0, y0, x1, y1 in key_cells()]

    # Two chips flank the title.  Pitch 8 puts every pin on the router grid.
    chips = [((16, 20, 64, 44), "U1"), ((528, 20, 576, 44), "U2")]
    for box, label in chips:
        tips = board.chip(box, 5, "tb", label, silk)
        # Top pins run straight off the top of the board; bottom pins drop
        # into a staggered row of vias, the usual fan-out under a chip.
        for tx, ty in tips["t"]:
            board.trace([(tx, ty), (tx, -2)], 1.3)
            board.block_path([(tx, ty), (tx, 0)])
        for i, (tx, ty) in enumerate(tips["b"]):
            end = (tx, ty + (4.5 if i % 2 == 0 else 9.5))
            board.trace([(tx, ty), end], 1.3)
            board.via(*end, 1.9)
            board.block_box((end[0] - 2, ty, end[0] + 2, end[1] + 2))

    # Runs along the gaps between keys, so the keys look seated on the board.
    gap_x = [16 + c * 40 + 36.5 for c in range(10)]    # vertical gaps
    gap_y = [64 + k * 40 + 36.5 for k in range(2)]      # horizontal gaps
    top, bottom = 60.5, 181
    for gx in gap_x:
        ys = [top] + gap_y + [bottom]
        for ya, yb in zip(ys, ys[1:]):
            if r.random() < 0.55:
                board.trace([(gx, ya), (gx, yb)], 1.5)
                board.block_path([(gx, ya), (gx, yb)])
    xs = [4.5] + gap_x + [456.5]
    for gy in gap_y + [top, bottom]:
        for xa, xb in zip(xs, xs[1:]):
            if r.random() < 0.5:
                board.trace([(xa, gy), (xb, gy)], 1.5)
                board.block_path([(xa, gy), (xb, gy)])
    for gx in xs:
        for gy in gap_y + [top, bottom]:
            if r.random() < 0.3:
                board.via(gx, gy, 2.0)

    # Side margins: a small bus with a few passives, like a real edge connector run.
    for x in (4.5, 10.5):
        board.trace([(x, 66), (x, 178)], 1.3)
    for x in (583.5, 589.5):
        board.trace([(x, 60), (x, 178)], 1.3)
    for y in (76, 124, 164):
        board.passive(10.5, y, True)
    for y in (90, 150):
        board.passive(583.5, y, True, colour=(70, 66, 60))
    board.trace([(456.5, 60), (456.5, 181)], 1.3)
    for y in (84, 132):
        board.via(456.5, y, 2.0)

    # Routed traces filling what is left of the title band and the margins.
    for region, count in (((0, 0, 600, 60), 400), ((0, 56, 600, BOARD_EDGE - 3), 60)):
        for _ in range(count):
            pts = board.route(r, region)
            if pts:
                board.trace(pts, 1.3)
                for end in (pts[0], pts[-1]):
                    if r.random() < 0.5:
                        board.via(*end, 1.9)
                    else:
                        board.pad(*end, 1.6)

    # Mounting holes at the board's lower corners.
    for x in (6, 594):
        board.disc(x, BOARD_EDGE - 6, 4.2, (120, 96, 40))
        board.disc(x, BOARD_EDGE - 6, 3.4, (190, 156, 74))
        board.disc(x, BOARD_EDGE - 6, 2.2, (4, 8, 5))

    # A silk-screen frame marks the links column as a component outline.
    board.outline((LINKS_BOX[0] - 3, LINKS_BOX[1] - 1, LINKS_BOX[2] + 3, LINKS_BOX[3] + 3),
                  SILK + (70,), 0.7)


def draw_board():
    base = board_base()
    board = Board(SIZE, SCALE)
    draw_board_traces(board)
    layer = downscale(board.layer)
    img = Image.alpha_composite(base.convert("RGBA"), layer).convert("RGB")

    # Behind the links the board is dimmed into a calm dark field.
    calm = common.soft_rect_mask(SIZE, (LINKS_BOX[0] - 2, LINKS_BOX[1] - 2,
                                        LINKS_BOX[2] + 2, LINKS_BOX[3] + 2), 4, 3)
    img = common.scale_brightness(img, calm, 0.55)
    return img


def downscale(layer):
    # Premultiplied alpha keeps transparent black from fringing the edges.
    w, h = layer.size
    return (layer.convert("RGBa")
            .resize((w // SCALE, h // SCALE), Image.Resampling.LANCZOS)
            .convert("RGBA"))


# --- the camouflage ----------------------------------------------------------

CAMO_BASE = (52, 58, 34)
CAMO_LAYERS = (
    # colour, feature size, threshold: later layers lie on top
    ((34, 50, 28), 64, 122),
    ((62, 46, 28), 48, 150),
    ((16, 20, 14), 36, 170),
)


def draw_camouflage():
    """Woodland camouflage cloth, darkened where yellow text must read."""
    r = rng("camouflage")
    img = common.solid(SIZE, CAMO_BASE)
    for colour, cell, threshold in CAMO_LAYERS:
        field = common.value_noise(SIZE, cell, r, octaves=3)
        # A steep ramp rather than a hard step gives the blobs soft printed edges.
        mask = field.point(lambda v, t=threshold: max(0, min(255, (v - t) * 24)))
        common.paste_colour(img, colour, mask)
    # Fabric: a fine twill and grain.
    twill = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(twill)
    for k in range(-SIZE[1], SIZE[0], 3):
        d.line((k, 0, k + SIZE[1], SIZE[1]), fill=10)
    grain = common.grain(SIZE, r, 0, 12)
    texture = ImageChops.add(twill, grain)
    img = ImageChops.subtract(img, Image.merge("RGB", (texture,) * 3))

    # Overall it is a dark cloth; the warning area gets darker still.
    img = img.point(lambda v: v * 80 // 100)
    warn = common.soft_rect_mask(SIZE, (WARNING_BOX[0] - 4, WARNING_BOX[1] + 4,
                                        WARNING_BOX[2] + 4, WARNING_BOX[3] - 4), 24, 20)
    img = common.scale_brightness(img, warn, 0.5)
    return img


# --- the title ---------------------------------------------------------------

GOLD_STOPS = [
    (0.00, (255, 246, 196)),
    (0.30, (246, 206, 96)),
    (0.52, (186, 126, 32)),
    (0.60, (150, 96, 22)),
    (0.78, (232, 182, 72)),
    (1.00, (255, 226, 140)),
]


def title_layer():
    """Gold title letters with outline, bevel and shadow, as an RGBA layer."""
    s = SCALE
    w, h = SIZE[0] * s, SIZE[1] * s
    x0, y0, x1, y1 = TITLE_BOX
    ft = font(TITLE_FONT, 50 * s)
    spacing = 9 * s

    # Lay the letters out one by one to widen the spacing like engraved caps.
    probe = ImageDraw.Draw(Image.new("L", (1, 1)))
    advances = [probe.textlength(ch, font=ft) for ch in TITLE_TEXT]
    total = sum(advances) + spacing * (len(TITLE_TEXT) - 1)
    top, bottom = probe.textbbox((0, 0), "ТН", font=ft)[1::2]
    cap = bottom - top
    ox = (x0 + x1) * s / 2 - total / 2
    oy = (y0 + y1) * s / 2 - cap / 2 - top

    mask = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(mask)
    x = ox
    for ch, adv in zip(TITLE_TEXT, advances):
        d.text((x, oy), ch, font=ft, fill=255)
        x += adv + spacing

    # Metallic fill: a banded vertical gradient across the cap height.
    cap_top = oy + top
    stops = [((cap_top + t * cap) / h, c) for t, c in GOLD_STOPS]
    fill = common.vertical_gradient((w, h), stops)

    # Bevel: light the blurred letter shapes from the upper left.
    lit = common.relief(mask, strength=1.2, blur=2.2 * s / 3)
    lit = Image.merge("RGB", (lit,) * 3)
    fill = ImageChops.overlay(fill, lit)

    # A one-pixel dark outline, and a soft shadow a little wider than it,
    # dropped to the lower right, lift the letters off the busy board.
    outline = mask.filter(ImageFilter.MaxFilter(2 * s + 1))
    shadow = outline.filter(ImageFilter.MaxFilter(3))
    shadow = ImageChops.offset(shadow, 2 * s, 3 * s).filter(ImageFilter.GaussianBlur(2.5 * s))

    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    layer.paste((0, 0, 0, 255), (0, 0), shadow.point(lambda v: v * 230 // 255))
    layer.paste((54, 30, 4, 255), (0, 0), outline)
    layer.paste(fill.convert("RGBA"), (0, 0), mask)
    return layer, (ox / s, (oy + top) / s, (ox + total) / s, (oy + bottom) / s)


def title_backdrop(img, extent):
    """Darken the board softly behind the title so the gold stands out."""
    lx0, ly0, lx1, ly1 = extent
    m = common.soft_rect_mask(SIZE, (lx0 - 14, ly0 - 6, lx1 + 14, ly1 + 6), 12, 8)
    return common.scale_brightness(img, m, 0.45)


# --- putting it together -------------------------------------------------------

def board_edge_mask():
    m = Image.new("L", SIZE, 0)
    ImageDraw.Draw(m).rectangle((0, 0, SIZE[0], BOARD_EDGE - 1), fill=255)
    return m


def render():
    board = draw_board()
    camo = draw_camouflage()

    # The board's shadow falls on the cloth just below its edge.
    shade = Image.new("L", SIZE, 0)
    ImageDraw.Draw(shade).rectangle((0, 0, SIZE[0], BOARD_EDGE + 2), fill=200)
    shade = shade.filter(ImageFilter.GaussianBlur(3))
    camo = ImageChops.subtract(camo, Image.merge("RGB", (shade,) * 3).point(lambda v: v // 3))
    img = Image.composite(board, camo, board_edge_mask())

    # The milled edge of the laminate catches the light.
    d = ImageDraw.Draw(img)
    d.line((0, BOARD_EDGE - 1, SIZE[0], BOARD_EDGE - 1), fill=(92, 118, 62))
    d.line((0, BOARD_EDGE - 2, SIZE[0], BOARD_EDGE - 2), fill=(40, 72, 38))

    layer, extent = title_layer()
    img = title_backdrop(img, extent)
    img = Image.alpha_composite(img.convert("RGBA"), downscale(layer)).convert("RGB")
    return img
