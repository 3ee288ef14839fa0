"""Circuit-board drawing: traces, pads, vias, small parts and chips.

Geometry is given in final-picture pixels (floats allowed) and drawn on a
canvas S times larger; the caller scales the result down, which gives the
thin copper lines clean anti-aliased edges that Pillow's own line drawing
lacks.
"""

import math

from PIL import Image, ImageDraw

# Palette of a green solder-mask board with gold (ENIG) plating.
MASK_DARK = (9, 38, 20)
MASK = (14, 52, 27)
TRACE = (34, 94, 47)
TRACE_EDGE = (52, 122, 64)
GOLD = (205, 166, 76)
GOLD_LIGHT = (246, 220, 140)
GOLD_DARK = (128, 92, 30)
HOLE = (6, 14, 8)
SILK = (196, 206, 188)
CHIP_BODY = (22, 23, 25)
CHIP_TOP = (40, 42, 45)
PIN = (170, 172, 166)
PIN_DARK = (104, 106, 100)

# Directions for the router, in 45 degree steps starting east, clockwise.
DIRS = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]


class Board:
    """An RGBA drawing layer at scale S plus the router's occupancy grid."""

    def __init__(self, size, scale, grid=4):
        self.w, self.h = size
        self.s = scale
        self.layer = Image.new("RGBA", (self.w * scale, self.h * scale), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.layer)
        self.grid = grid
        self.used = set()       # grid nodes a trace or part already covers
        self.diagonals = set()  # grid cells a diagonal segment already crosses
        self.keepout = []       # rectangles random traces must avoid

    # --- low-level drawing in picture coordinates -------------------------

    def _p(self, x, y):
        return (x * self.s, y * self.s)

    def line(self, points, width, colour):
        pts = [self._p(x, y) for x, y in points]
        w = max(1, round(width * self.s))
        self.draw.line(pts, fill=colour, width=w, joint="curve")
        # Round the ends as a real etched trace has.
        r = width * self.s / 2
        for px, py in (pts[0], pts[-1]):
            self.draw.ellipse((px - r, py - r, px + r, py + r), fill=colour)

    def disc(self, x, y, r, colour):
        cx, cy = self._p(x, y)
        rr = r * self.s
        self.draw.ellipse((cx - rr, cy - rr, cx + rr, cy + rr), fill=colour)

    def rect(self, box, colour, radius=0):
        x0, y0, x1, y1 = box
        b = (*self._p(x0, y0), *self._p(x1, y1))
        if radius:
            self.draw.rounded_rectangle(b, radius=radius * self.s, fill=colour)
        else:
            self.draw.rectangle(b, fill=colour)

    def outline(self, box, colour, width=0.6):
        x0, y0, x1, y1 = box
        b = (*self._p(x0, y0), *self._p(x1, y1))
        self.draw.rectangle(b, outline=colour, width=max(1, round(width * self.s)))

    def text(self, x, y, s, font, colour):
        self.draw.text(self._p(x, y), s, font=font, fill=colour)

    # --- board features ---------------------------------------------------

    def trace(self, points, width=1.5):
        # A lighter rim under the main colour reads as the copper's raised edge.
        self.line(points, width + 0.5, TRACE_EDGE)
        self.line(points, width, TRACE)

    def via(self, x, y, r=2.2):
        self.disc(x, y, r + 0.4, GOLD_DARK)
        self.disc(x, y, r, GOLD)
        self.disc(x - 0.4, y - 0.4, r * 0.55, GOLD_LIGHT)
        self.disc(x, y, r * 0.45, HOLE)

    def pad(self, x, y, r=2.0):
        self.disc(x, y, r + 0.4, GOLD_DARK)
        self.disc(x, y, r, GOLD)
        self.disc(x - 0.5, y - 0.5, r * 0.5, GOLD_LIGHT)

    def smd_pad(self, box):
        x0, y0, x1, y1 = box
        self.rect((x0 - 0.3, y0 - 0.3, x1 + 0.3, y1 + 0.3), GOLD_DARK)
        self.rect(box, GOLD)
        self.rect((x0, y0, x1, y0 + (y1 - y0) * 0.35), GOLD_LIGHT)

    def passive(self, x, y, vertical, colour=(150, 120, 80)):
        """A two-terminal SMD part (resistor or capacitor) centred on x, y."""
        if vertical:
            self.rect((x - 2, y - 4.5, x + 2, y + 4.5), (60, 60, 58))
            self.rect((x - 2, y - 4.5, x + 2, y - 2.6), PIN)
            self.rect((x - 2, y + 2.6, x + 2, y + 4.5), PIN)
            self.rect((x - 1.6, y - 2.6, x + 1.6, y + 2.6), colour)
        else:
            self.rect((x - 4.5, y - 2, x + 4.5, y + 2), (60, 60, 58))
            self.rect((x - 4.5, y - 2, x - 2.6, y + 2), PIN)
            self.rect((x + 2.6, y - 2, x + 4.5, y + 2), PIN)
            self.rect((x - 2.6, y - 1.6, x + 2.6, y + 1.6), colour)
        self.block_box((x - 5, y - 5, x + 5, y + 5))

    def chip(self, box, pins_per_side, sides="tb", label=None, font=None):
        """A black plastic IC with gull-wing pins on the given sides.

        Returns the pin tip positions per side so traces can start there.
        """
        x0, y0, x1, y1 = box
        tips = {}
        pitch_x = (x1 - x0) / (pins_per_side + 1)
        pitch_y = (y1 - y0) / (pins_per_side + 1)
        for side in sides:
            tips[side] = []
            for i in range(1, pins_per_side + 1):
                if side in "tb":
                    px = x0 + i * pitch_x
                    if side == "t":
                        self.rect((px - 0.9, y0 - 3.5, px + 0.9, y0 + 0.5), PIN)
                        self.rect((px - 0.9, y0 - 3.5, px + 0.9, y0 - 2.5), PIN_DARK)
                        tips[side].append((px, y0 - 3.5))
                    else:
                        self.rect((px - 0.9, y1 - 0.5, px + 0.9, y1 + 3.5), PIN)
                        self.rect((px - 0.9, y1 + 2.5, px + 0.9, y1 + 3.5), PIN_DARK)
                        tips[side].append((px, y1 + 3.5))
                else:
                    py = y0 + i * pitch_y
                    if side == "l":
                        self.rect((x0 - 3.5, py - 0.9, x0 + 0.5, py + 0.9), PIN)
                        tips[side].append((x0 - 3.5, py))
                    else:
                        self.rect((x1 - 0.5, py - 0.9, x1 + 3.5, py + 0.9), PIN)
                        tips[side].append((x1 + 3.5, py))
        # A faint drop shadow, then the moulded body with a lighter top face.
        self.rect((x0 + 1, y0 + 1, x1 + 1.5, y1 + 1.5), (0, 0, 0, 120), radius=1)
        self.rect(box, CHIP_BODY, radius=1)
        self.rect((x0 + 1.2, y0 + 1.2, x1 - 1.2, y1 - 1.2), CHIP_TOP, radius=1)
        self.rect((x0 + 1.2, y0 + 1.2, x1 - 1.2, y0 + 2.0), (62, 64, 68))
        # Pin-one dimple.
        self.disc(x0 + 3.2, y1 - 3.2, 1.1, (14, 14, 16))
        if label and font:
            self.text(x0 + 4, y0 + (y1 - y0) / 2 - 4, label, font, (150, 150, 146))
        # Block the body only; the pins' own traces start right at the tips.
        self.block_box((x0 - 1, y0 - 1, x1 + 1, y1 + 1))
        return tips

    # --- occupancy --------------------------------------------------------

    def node(self, x, y):
        return (round(x / self.grid), round(y / self.grid))

    def block_box(self, box):
        x0, y0, x1, y1 = box
        g = self.grid
        for gx in range(math.floor(x0 / g), math.ceil(x1 / g) + 1):
            for gy in range(math.floor(y0 / g), math.ceil(y1 / g) + 1):
                self.used.add((gx, gy))

    def block_path(self, points):
        """Mark every grid node along a polyline as used."""
        g = self.grid
        for (xa, ya), (xb, yb) in zip(points, points[1:]):
            steps = max(1, int(max(abs(xb - xa), abs(yb - ya)) / g * 2))
            for i in range(steps + 1):
                t = i / steps
                self.used.add(self.node(xa + (xb - xa) * t, ya + (yb - ya) * t))

    def allowed(self, gx, gy, region):
        """Inside the region and outside every keep-out."""
        x, y = gx * self.grid, gy * self.grid
        rx0, ry0, rx1, ry1 = region
        if not (rx0 <= x <= rx1 and ry0 <= y <= ry1):
            return False
        return not any(kx0 <= x <= kx1 and ky0 <= y <= ky1
                       for kx0, ky0, kx1, ky1 in self.keepout)

    def free(self, gx, gy, region):
        return self.allowed(gx, gy, region) and (gx, gy) not in self.used

    def crowded(self, gx, gy):
        """True when copper lies on a neighbouring node.

        Keeping one clear node beside every path stops parallel runs from
        merging into a smear at this scale.  The walking trace itself is
        not yet in `used`, so its own previous nodes do not count.
        """
        return any((gx + ex, gy + ey) in self.used for ex, ey in DIRS)

    def route(self, r, region, start=None, direction=None, length=None, grace=0):
        """Walk one trace from start on 45-degree steps without touching others.

        grace is the number of leading steps allowed next to existing copper,
        so a trace can leave a pin row.

        Returns the list of corner points (picture coordinates) or None when
        the walk came out too short to be worth drawing.
        """
        g = self.grid
        if start is None:
            rx0, ry0, rx1, ry1 = region
            for _ in range(40):
                gx = r.randint(math.ceil(rx0 / g), math.floor(rx1 / g))
                gy = r.randint(math.ceil(ry0 / g), math.floor(ry1 / g))
                if self.free(gx, gy, region):
                    break
            else:
                return None
        else:
            gx, gy = start
        d = r.randrange(8) if direction is None else direction
        # Mostly straight runs with the odd bend: traces favour the axes.
        if d % 2 == 1 and r.random() < 0.5:
            d = (d + r.choice((-1, 1))) % 8
        target = length or r.randint(8, 40)
        nodes = [(gx, gy)]
        corners = [(gx, gy)]
        since_turn = 0
        while len(nodes) < target:
            if len(nodes) > grace and since_turn > 3 and r.random() < 0.14:
                d = (d + r.choice((-1, 1))) % 8
                corners.append(nodes[-1])
                since_turn = 0
            moved = False
            turns = [(d + 1) % 8, (d - 1) % 8]
            r.shuffle(turns)
            for attempt in [d] + turns + [(d + 2) % 8, (d - 2) % 8]:
                dx, dy = DIRS[attempt]
                nx, ny = nodes[-1][0] + dx, nodes[-1][1] + dy
                cross = (min(nodes[-1][0], nx), min(nodes[-1][1], ny))
                # The first few steps may squeeze past the part they leave,
                # but never into a keep-out.
                if not self.allowed(nx, ny, region):
                    continue
                if (nx, ny) in self.used and len(nodes) > grace:
                    continue
                if dx and dy and cross in self.diagonals:
                    continue
                if len(nodes) > grace and self.crowded(nx, ny):
                    continue
                if attempt != d:
                    corners.append(nodes[-1])
                    since_turn = 0
                    d = attempt
                if dx and dy:
                    self.diagonals.add(cross)
                nodes.append((nx, ny))
                since_turn += 1
                moved = True
                break
            if not moved:
                break
        if len(nodes) < 5:
            # Too short to read as a trace; give its diagonals back.
            for (ax, ay), (bx, by) in zip(nodes, nodes[1:]):
                if ax != bx and ay != by:
                    self.diagonals.discard((min(ax, bx), min(ay, by)))
            return None
        corners.append(nodes[-1])
        for n in nodes:
            self.used.add(n)
        pts = []
        for c in corners:
            p = (c[0] * g, c[1] * g)
            if not pts or pts[-1] != p:
                pts.append(p)
        return pts
