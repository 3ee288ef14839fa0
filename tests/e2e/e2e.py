#!/usr/bin/python3
"""End-to-end tests of the built program on a real X server.

Starts its own Xvfb and openbox, runs every case against a fresh copy of the text archive as the
program's working directory, drives the program from outside with xdotool and wmctrl, and looks
at the screen with ImageMagick's import. Everything it starts is torn down on every way out.

    e2e.py --program build/bin/tarvelin --archive archive --group main|bad-input [--case NAME]...

The case "screenshots" of the main group also writes the pictures of the AppStream metainfo
(make screenshots puts them into packaging/screenshots).
"""

import argparse
import ctypes
import dataclasses
import hashlib
import os
import random
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib
from typing import Callable, Optional

BASE_TITLE = "Tarvelin aka кварсет v2.0"
ABOUT_TITLE = "Кварсет - О программе..."
ERROR_CAPTION = "Тавремин"

SCREEN = "2400x2000x24"  # room for the main window at display scaling 2
CLIENT_SIZE = (592, 485)
ABOUT_SIZE = (594, 468)

# Client coordinates of the main window: left, top, width, height.
KEY_PITCH, KEY_SIZE, KEYBOARD_ORIGIN = 40, 33, (16, 64)
KEY_CELLS = {"А": (0, 0), "Б": (1, 0), "К": (0, 1)}  # column, row
SECTION_FILES = {"А": "00001.Z", "Б": "00010.Z", "К": "01010.Z"}
EXIT_LINK = (464, 158, 113, 20)
TEXT_VIEW_INSIDE = (20, 196, 535, 193)  # the text view (16, 192, 561, 201) without its frame and scroll bar
WARNING = (144, 192, 306, 201)  # where the warning lies under the text view
STATUS_STRIPE_EDGE = (20, 440)  # blue once the window has painted; the stripe's text is centred
# Where the main window shows nothing but its background picture: outer columns and the bottom rows.
PICTURE_ONLY = [(0, 0, 8, 485), (585, 0, 7, 485), (0, 471, 592, 14)]
# Client coordinates of the About window.
ABOUT_CLOSE_BUTTON = (481, 16, 97, 65)

START_TIMEOUT = 20.0   # from starting the program to its painted main window
ANSWER_TIMEOUT = 10.0  # a bound on the wait for an answer to one input, against hangs
FROZEN_PATIENCE = 60.0  # how long a frozen program is waited for, to tell slow from hung
EXIT_TIMEOUT = 10.0
CASE_TIMEOUT = 90      # the whole case, whatever it waits for
TOOL_TIMEOUT = 15.0

TOOLS = ["Xvfb", "openbox", "xdotool", "wmctrl", "xwininfo", "xprop", "xev", "import"]


def letter_title(letter):
    return f'{BASE_TITLE} - Буква "{letter}"'


def key_centre(letter):
    column, row = KEY_CELLS[letter]
    return (KEYBOARD_ORIGIN[0] + column * KEY_PITCH + KEY_SIZE // 2,
            KEYBOARD_ORIGIN[1] + row * KEY_PITCH + KEY_SIZE // 2)


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


class CaseFailure(Exception):
    pass


class CaseTimeout(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Children die with the driver, even when CTest kills it at its timeout.

_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def _die_with_parent():
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def stop_process(process, grace=5.0):
    """Ends a process this driver started: SIGTERM, then SIGKILL."""
    if process is None or process.poll() is not None:
        return
    try:
        process.terminate()
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=grace)


# ---------------------------------------------------------------------------------------------
# Pictures: RGB bytes, read from import's PPM, written as PNG for the failure report.

@dataclasses.dataclass
class Image:
    width: int
    height: int
    rgb: bytes

    @staticmethod
    def from_ppm(data):
        fields, position = [], 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position) + 1
                continue
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"not an 8-bit PPM: {fields}")
        width, height = int(fields[1]), int(fields[2])
        rgb = data[position + 1:position + 1 + width * height * 3]
        if len(rgb) != width * height * 3:
            raise ValueError("short PPM")
        return Image(width, height, rgb)

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def crop(self, rect):
        left, top, width, height = rect
        rows = [self.rgb[((top + y) * self.width + left) * 3:((top + y) * self.width + left + width) * 3]
                for y in range(height)]
        return Image(width, height, b"".join(rows))

    def pixels(self):
        rgb = self.rgb
        return zip(rgb[0::3], rgb[1::3], rgb[2::3])

    def count(self, predicate):
        return sum(1 for pixel in self.pixels() if predicate(pixel))

    def difference(self, other):
        """The share of pixels that differ; pictures of different sizes differ wholly."""
        if (self.width, self.height) != (other.width, other.height):
            return 1.0
        differing = sum(1 for a, b in zip(self.pixels(), other.pixels()) if a != b)
        return differing / max(1, self.width * self.height)

    def png(self):
        stride = self.width * 3
        raw = b"".join(b"\0" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + \
            chunk(b"IEND", b"")


def is_yellow(pixel):
    red, green, blue = pixel
    return red >= 200 and green >= 200 and blue <= 80


def is_black(pixel):
    return max(pixel) <= 16


# ---------------------------------------------------------------------------------------------
# The X server, the window manager and the tools that act on them.

class Display:
    def __init__(self, workdir):
        self.workdir = workdir
        self.home = os.path.join(workdir, "home")
        self.runtime = os.path.join(workdir, "runtime")
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        self.xvfb = self.openbox = None
        self.name = None
        self.extra_env = {}  # what services started beside the X server tell the programs

    def start(self):
        read_end, write_end = os.pipe()
        with open(os.path.join(self.workdir, "xvfb.log"), "wb") as log:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-dpi", "96",
                 "-nolisten", "tcp", "-s", "0", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                preexec_fn=_die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + TOOL_TIMEOUT
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or self.xvfb.poll() is not None:
                    raise RuntimeError("Xvfb did not start:\n" + self.log_tail("xvfb.log"))
                ready, _, _ = select.select([read_end], [], [], left)
                if ready:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        raise RuntimeError("Xvfb did not start:\n" + self.log_tail("xvfb.log"))
                    number += chunk
        finally:
            os.close(read_end)
        self.name = ":" + number.decode().strip()

        with open(os.path.join(self.workdir, "openbox.log"), "wb") as log:
            self.openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(), cwd=self.home,
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                            preexec_fn=_die_with_parent)
        # It names itself before it publishes its list of windows; a busy one takes a while between.
        deadline = time.monotonic() + TOOL_TIMEOUT
        while any(self.tool(["wmctrl", option], check=False).returncode != 0 for option in ("-m", "-l")):
            if time.monotonic() > deadline or self.openbox.poll() is not None:
                raise RuntimeError("openbox did not start:\n" + self.log_tail("openbox.log"))
            time.sleep(0.1)

    def stop(self):
        stop_process(self.openbox)
        stop_process(self.xvfb)

    def log_tail(self, name, lines=30):
        try:
            with open(os.path.join(self.workdir, name), errors="replace") as log:
                return "".join(log.readlines()[-lines:])
        except OSError:
            return ""

    def env(self, extra=None):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("QT_") and key not in ("WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER")}
        env.update(DISPLAY=self.name, HOME=self.home, XDG_RUNTIME_DIR=self.runtime, LANG="C.UTF-8",
                   LC_ALL="C.UTF-8", QT_QPA_PLATFORM="xcb")
        env.update(self.extra_env)
        env.update(extra or {})
        return env

    def tool(self, command, check=True):
        result = subprocess.run(command, env=self.env(), stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=TOOL_TIMEOUT)
        if check and result.returncode != 0:
            raise CaseFailure(f"{' '.join(command)} failed ({result.returncode}): "
                              f"{result.stderr.decode(errors='replace').strip()}")
        return result

    def windows(self):
        """The managed windows: (id, pid, title)."""
        for attempt in range(20):
            result = self.tool(["wmctrl", "-l", "-p"], check=False)
            # A window that goes while wmctrl reads the list makes it fail: read it again.
            if result.returncode == 0 or b"BadWindow" not in result.stderr:
                break
            time.sleep(0.02)
        if result.returncode != 0:
            raise CaseFailure(f"wmctrl -l -p failed: {result.stderr.decode(errors='replace').strip()}")
        found = []
        for line in result.stdout.decode(errors="replace").splitlines():
            fields = line.split(None, 4)
            if len(fields) >= 4:
                found.append((int(fields[0], 16), int(fields[2]), fields[4] if len(fields) > 4 else ""))
        return found

    def geometry(self, window):
        """The client area on the screen: left, top, width, height; None once the window is gone."""
        result = self.tool(["xwininfo", "-id", str(window)], check=False)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode(errors="replace").splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        if values.get("Map State") != "IsViewable":
            return None
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def screenshot(self, rect):
        left, top, width, height = rect
        data = self.tool(["import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                          "-depth", "8", "ppm:-"]).stdout
        return Image.from_ppm(data)

    def click(self, window, x, y):
        self.tool(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"])

    def press(self, window, key):
        self.tool(["xdotool", "windowactivate", "--sync", str(window), "key", "--clearmodifiers", key])

    def close_request(self, window):
        """What the close button of the title bar does: the window manager asks the window to close."""
        self.tool(["wmctrl", "-i", "-c", hex(window)])

    def frame_extents(self, window):
        """The window manager's frame around a window: left, right, top, bottom; None until it is framed."""
        result = self.tool(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], check=False)
        _, _, values = result.stdout.decode(errors="replace").partition("=")
        numbers = [int(value) for value in values.replace(",", " ").split()]
        return tuple(numbers) if len(numbers) == 4 else None

    def outer_rect(self, window):
        """The window with its frame: left, top, width, height; None while it is not on the screen."""
        client, frame = self.geometry(window), self.frame_extents(window)
        if client is None or frame is None:
            return None
        left, right, top, bottom = frame
        return (client[0] - left, client[1] - top, client[2] + left + right, client[3] + top + bottom)

    def work_area(self):
        """The part of the screen that windows may use: left, top, width, height."""
        values = self.tool(["xprop", "-root", "_NET_WORKAREA"]).stdout.decode().partition("=")[2]
        return tuple(int(value) for value in values.replace(",", " ").split()[:4])

    def is_minimised(self, window):
        state = self.tool(["xprop", "-id", str(window), "_NET_WM_STATE"], check=False).stdout.decode()
        return "_NET_WM_STATE_HIDDEN" in state

    def minimise(self, window):
        self.tool(["xdotool", "windowminimize", str(window)])

    def move(self, window, left, top):
        self.tool(["xdotool", "windowmove", str(window), str(left), str(top)])

    def mark(self):
        self.tool(["xprop", "-root", "-f", "_TARVELIN_E2E_MARK", "8s", "-set", "_TARVELIN_E2E_MARK",
                   str(time.monotonic_ns())])


class WindowWatch:
    """Logs every top-level window that the X server shows from now on (xev on the root window)."""

    def __init__(self, display, path):
        self.display = display
        self.path = path
        self.log = open(path, "wb")
        self.process = subprocess.Popen(["xev", "-root", "-event", "substructure", "-event", "property"],
                                        env=display.env(), stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
        # Ready once it reports a property we set on the root window.
        deadline = time.monotonic() + TOOL_TIMEOUT
        while b"_TARVELIN_E2E_MARK" not in self.text().encode():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise CaseFailure("xev did not start watching the screen")
            display.mark()
            time.sleep(0.05)
        self.start = len(self.text())

    def text(self):
        with open(self.path, errors="replace") as log:
            return log.read()

    def shown(self):
        """The reports of windows shown since the watch began: every top-level mapping (a managed
        window's frame, or a pop-up), and the creation of any window of the About window's size."""
        stop_process(self.process)
        self.log.close()
        about_size = f"width {ABOUT_SIZE[0]}, height {ABOUT_SIZE[1]}"
        events = [event.strip() for event in self.text()[self.start:].split("\n\n")]
        return [event for event in events
                if event.startswith("MapNotify") or (event.startswith("CreateNotify") and about_size in event)]

    def close(self):
        stop_process(self.process)
        if not self.log.closed:
            self.log.close()


# ---------------------------------------------------------------------------------------------
# One case: a fresh archive copy, the program, what it saw.

class Program:
    def __init__(self, case, process, log_path, scale):
        self.case = case
        self.process = process
        self.log_path = log_path
        self.scale = scale
        self.window = None

    @property
    def display(self):
        return self.case.display

    def alive(self):
        return self.process.poll() is None

    def log(self):
        try:
            with open(self.log_path, errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def windows(self):
        return [(window, title) for window, pid, title in self.display.windows() if pid == self.process.pid]

    def main_title(self):
        """The main window's title; fails at once when the program has ended."""
        if not self.alive():
            fail_dead(self)
        for window, title in self.windows():
            if window == self.window:
                return title
        return None

    def error_boxes(self):
        return [window for window, title in self.windows() if title == ERROR_CAPTION]

    def client_rect(self, window=None):
        return self.display.geometry(window or self.window)

    def wait_for_main_window(self):
        def ready():
            if not self.alive():
                raise CaseFailure(f"the program ended at start-up with code {self.process.returncode}")
            for window, title in self.windows():
                if title.startswith(BASE_TITLE):
                    self.window = window
            if self.window is None:
                return None
            rect = self.client_rect()
            if rect is None:
                return None
            x, y = (coordinate * self.scale for coordinate in STATUS_STRIPE_EDGE)
            red, green, blue = self.display.screenshot((rect[0] + x, rect[1] + y, 1, 1)).pixel(0, 0)
            painted = red < 60 and green < 60 and blue > 200
            return rect if painted and rect == self.client_rect() else None
        self.case.wait(ready, START_TIMEOUT, "the main window, shown and painted")

    def click(self, point, window=None):
        x, y = point
        self.display.click(window or self.window, x * self.scale, y * self.scale)

    def click_key(self, letter):
        self.click(key_centre(letter))

    def shot(self, label, rect=None):
        """A picture of the main window's client area, or of a rectangle of it."""
        client = self.client_rect()
        if client is None:
            raise CaseFailure("the main window is not on the screen")
        left, top, width, height = rect or (0, 0, client[2], client[3])
        image = self.display.screenshot((client[0] + left, client[1] + top, width, height))
        self.case.keep(label, image)
        return image

    def wait_title(self, expected):
        self.case.wait(lambda: self.main_title() == expected, ANSWER_TIMEOUT,
                       f"the main window's title to become {expected!r}", seen=self.main_title)

    def wait_exit(self, timeout=EXIT_TIMEOUT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise CaseFailure(f"the program did not end within {timeout:.0f} s; its windows: {self.windows()}")


class Case:
    def __init__(self, suite, name):
        self.suite = suite
        self.name = name
        self.display = suite.display
        self.dir = tempfile.mkdtemp(prefix=f"{name}-", dir=suite.workdir)
        self.archive = os.path.join(self.dir, "archive")
        shutil.copytree(suite.archive, self.archive, symlinks=True)
        self.images = []
        self.programs = []
        self.cleanups = []  # run at the end of the case, before its programs are stopped

    def path(self, name):
        return os.path.join(self.archive, name)

    def start(self, scale=1):
        log_path = os.path.join(self.dir, f"program-{len(self.programs)}.log")
        extra = {"QT_SCALE_FACTOR": str(scale)} if scale != 1 else {}
        with open(log_path, "wb") as log:
            process = subprocess.Popen([self.suite.program], cwd=self.archive, env=self.display.env(extra),
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                       preexec_fn=_die_with_parent)
        program = Program(self, process, log_path, scale)
        self.programs.append(program)
        program.wait_for_main_window()
        return program

    def keep(self, label, image):
        """Keeps a picture for the failure report; a poll keeps only its last picture."""
        self.images = [(kept, picture) for kept, picture in self.images if kept != label]
        self.images.append((label, image))

    def wait(self, probe, timeout, what, seen=None):
        """Polls probe until it gives a true value; fails with what was seen last."""
        deadline = time.monotonic() + timeout
        while True:
            value = probe()
            if value:
                return value
            if time.monotonic() > deadline:
                last = f"; last seen: {seen()!r}" if seen else ""
                raise CaseFailure(f"waited {timeout:.0f} s for {what}{last}")
            time.sleep(0.05)

    def close(self):
        for cleanup in self.cleanups:
            try:
                cleanup()
            except Exception as error:  # the case's own outcome stands
                print(f"  clean-up failed: {error}", flush=True)
        for program in self.programs:
            stop_process(program.process)

    def report(self, artifacts):
        """Writes the pictures of a failed case; returns where they are."""
        folder = os.path.join(artifacts, self.name)
        os.makedirs(folder, exist_ok=True)
        paths = []
        for number, (label, image) in enumerate(self.images):
            path = os.path.join(folder, f"{number:02d}-{label}.png")
            with open(path, "wb") as out:
                out.write(image.png())
            paths.append(path)
        try:
            everything = self.display.screenshot((0, 0, 2400, 2000))
            path = os.path.join(folder, "screen-at-failure.png")
            with open(path, "wb") as out:
                out.write(everything.png())
            paths.append(path)
        except Exception as error:  # the report must not hide the failure
            paths.append(f"(no screenshot of the whole screen: {error})")
        for number, program in enumerate(self.programs):
            path = os.path.join(folder, f"program-{number}.log")
            with open(path, "w") as out:
                out.write(program.log())
            paths.append(path)
        return paths


def expect(condition, message):
    if not condition:
        raise CaseFailure(message)


# ---------------------------------------------------------------------------------------------
# The archive copy: what is in it, so that a case can tell that the program wrote nothing.

BIG_FILE = 64 * 1024 * 1024


def describe(path):
    status = os.lstat(path)
    if stat.S_ISLNK(status.st_mode):
        return ("symlink", os.readlink(path))
    if stat.S_ISDIR(status.st_mode):
        return ("directory", tuple(sorted(os.listdir(path))))
    if stat.S_ISFIFO(status.st_mode):
        return ("fifo",)
    if stat.S_ISREG(status.st_mode):
        if status.st_size > BIG_FILE:  # a sparse giant is not read through
            return ("file", status.st_size, status.st_blocks, status.st_mtime_ns)
        with open(path, "rb") as file:
            return ("file", hashlib.sha256(file.read()).hexdigest())
    return ("other", stat.S_IFMT(status.st_mode))


def snapshot(folder):
    return {name: describe(os.path.join(folder, name)) for name in sorted(os.listdir(folder))}


def compare_snapshots(before, after, replaced):
    changes = []
    for name in sorted(set(before) | set(after)):
        if name in replaced:
            continue
        if before.get(name) != after.get(name):
            changes.append(f"{name}: {before.get(name, 'absent')} -> {after.get(name, 'absent')}")
    return changes


# ---------------------------------------------------------------------------------------------
# Steps shared by the cases.

def wait_error_box(case, program):
    return case.wait(lambda: (program.alive() or fail_dead(program)) and program.error_boxes(),
                     ANSWER_TIMEOUT, f"an error box captioned {ERROR_CAPTION!r}",
                     seen=program.windows)[0]


def fail_dead(program):
    raise CaseFailure(f"the program ended unasked, with code {program.process.returncode}")


def dismiss_error_box(case, program, box):
    rect = program.client_rect(box)
    if rect:
        case.keep("error-box", case.display.screenshot(rect))
    program.display.press(box, "Return")
    case.wait(lambda: not program.error_boxes(), ANSWER_TIMEOUT, "the error box to go after Enter",
              seen=program.windows)


def expect_no_error_box(program, when):
    boxes = program.error_boxes()
    expect(not boxes, f"{when}: an error box came up: {program.windows()}")


def yellow_in_warning(program, label):
    return program.shot(label, WARNING).count(is_yellow)


def open_section(case, program, letter):
    program.click_key(letter)
    program.wait_title(letter_title(letter))


def wait_text_view_change(case, program, reference, label, what):
    """Waits for the text view to show other text than in the reference picture; gives the new picture.
    Its caret blinks, so a change counts only when it is more than a caret's worth."""
    def changed():
        shot = program.shot(label, TEXT_VIEW_INSIDE)
        return shot if shot.difference(reference) > 0.02 else None
    return case.wait(changed, ANSWER_TIMEOUT, f"the text view to show {what}")


def centred_on(outer, size):
    """Where a window of this size goes to lie centred on an outer rectangle: the halves truncate
    toward zero, as the program's integer division does, and never past the screen's top or left."""
    return tuple(max(0, start + int((extent - inner) / 2)) for start, extent, inner in
                 ((outer[0], outer[2], size[0]), (outer[1], outer[3], size[1])))


def expect_about_centred(program, about_rect, when):
    """The About window has no frame; it lies centred on the main window's frame, title bar included,
    to the pixel: centred on the client area instead it would lie half the title bar lower."""
    outer = program.display.outer_rect(program.window)
    expect(outer is not None, f"{when}: the main window is not on the screen under the About window")
    expected = centred_on(outer, ABOUT_SIZE)
    expect(tuple(about_rect[:2]) == expected,
           f"{when}: the About window lies at {tuple(about_rect[:2])}, not at {expected}, centred on the "
           f"main window's frame {outer} (client area {program.client_rect()})")


def about_window(program):
    for window, title in program.windows():
        if title == ABOUT_TITLE and program.client_rect(window):
            return window
    return None


# ---------------------------------------------------------------------------------------------
# The main cases.

def case_letter_opens_section(case):
    program = case.start()
    before = program.shot("text-view-before", TEXT_VIEW_INSIDE)
    program.click_key("А")
    program.wait_title(letter_title("А"))
    wait_text_view_change(case, program, before, "text-view-after", "the section's text")
    expect_no_error_box(program, "after opening А")
    expect(yellow_in_warning(program, "no-warning") == 0, "the warning shows, but the section file is intact")


def case_damaged_file_uncovers_warning(case):
    name = SECTION_FILES["К"]
    with open(case.path(name), "r+b") as file:
        first = file.read(1)
        file.seek(0)
        file.write(b"X" if first != b"X" else b"Y")
    program = case.start()
    expect(yellow_in_warning(program, "warning-before") == 0, "the warning shows before any section is open")
    program.click_key("К")
    program.wait_title(letter_title("К"))
    yellow = case.wait(lambda: yellow_in_warning(program, "warning-after"), ANSWER_TIMEOUT,
                       "yellow warning pixels where the text view was (the text view hidden)")
    expect(yellow > 500, f"only {yellow} yellow pixels where the warning lies")
    expect_no_error_box(program, "after opening a damaged file")


def case_missing_file_reports_and_carries_on(case):
    os.remove(case.path(SECTION_FILES["К"]))
    program = case.start()
    before = program.shot("text-view-before", TEXT_VIEW_INSIDE)
    program.click_key("К")
    box = wait_error_box(case, program)
    expect(program.main_title() == letter_title("К"),
           f"with the error box up the title is {program.main_title()!r}, not the section's")
    dismiss_error_box(case, program, box)
    expect(program.alive(), "the program ended after the error box")
    program.wait_title(letter_title("К"))
    after = program.shot("text-view-after", TEXT_VIEW_INSIDE)
    # A blinking caret may differ; the text itself must not.
    expect(after.difference(before) < 0.01,
           f"the text view changed after a failed opening ({after.difference(before):.1%} of its pixels)")
    expect(yellow_in_warning(program, "no-warning") == 0, "a missing file put the window into the broken state")
    open_section(case, program, "Б")
    expect_no_error_box(program, "after opening Б")


def close_by_window_manager(program):
    program.display.close_request(program.window)


def close_by_exit_link(program):
    program.click(centre(EXIT_LINK))


def closing_case(trigger):
    def run(case):
        program = case.start()
        open_section(case, program, "А")
        client = program.client_rect()
        before = program.shot("before-close")
        trigger(program)
        about = case.wait(lambda: (program.alive() or fail_dead(program)) and about_window(program),
                          ANSWER_TIMEOUT, "the About window", seen=program.windows)
        about_rect = program.client_rect(about)
        expect(about_rect and about_rect[2:] == ABOUT_SIZE,
               f"the About window's client area is {about_rect}, not {ABOUT_SIZE}")
        program.wait_title(BASE_TITLE)
        expect_about_centred(program, about_rect, "closed from a section")

        # The About window covers most of the main window: look where it leaves it uncovered.
        def covered(x, y):
            return (about_rect[0] <= client[0] + x < about_rect[0] + about_rect[2] and
                    about_rect[1] <= client[1] + y < about_rect[1] + about_rect[3])
        points = [(x, y) for left, top, width, height in PICTURE_ONLY
                  for y in range(top, top + height) for x in range(left, left + width) if not covered(x, y)]
        expect(len(points) >= 50, f"the About window {about_rect} leaves only {len(points)} pixels of the "
                                  f"main window's picture {client} uncovered, too few to judge")
        lit = sum(1 for x, y in points if not is_black(before.pixel(x, y)))
        expect(lit > len(points) // 2, f"before closing, only {lit} of {len(points)} sample points show the "
                                       "background picture")

        lit_after = []

        def dark():
            after = program.shot("after-close")
            lit_after[:] = [(x, y) for x, y in points if not is_black(after.pixel(x, y))]
            return not lit_after
        case.wait(dark, ANSWER_TIMEOUT, f"the background picture to go: {len(points)} sample points outside "
                                        "the About window to turn black",
                  seen=lambda: f"{len(lit_after)} not black, such as {lit_after[:3]} (client coordinates)")
        expect(program.alive(), "the program ended before the About window was closed")
        case.keep("about", case.display.screenshot(about_rect))
        program.click(centre(ABOUT_CLOSE_BUTTON), window=about)
        code = program.wait_exit()
        expect(code == 0, f"exit code {code} after closing the About window")
    return run


def case_sigterm_ends_quietly(case):
    program = case.start()
    open_section(case, program, "А")
    watch = WindowWatch(case.display, os.path.join(case.dir, "windows-shown.log"))
    try:
        program.process.send_signal(signal.SIGTERM)
        code = program.wait_exit()
        shown = watch.shown()
    finally:
        watch.close()
    expect(code == 0, f"exit code {code} after SIGTERM")
    expect(not shown, "windows were shown after SIGTERM (the About window?):\n" + "\n".join(shown))


def wait_centred_with_its_frame(case, program):
    """Waits for the main window with its frame centred on the work area; gives its outer rectangle."""
    area = case.display.work_area()
    outer = case.wait(lambda: program.display.outer_rect(program.window), ANSWER_TIMEOUT,
                      "the main window's frame")

    def centred():
        nonlocal outer
        outer = program.display.outer_rect(program.window)
        left, top = outer[0] - area[0], outer[1] - area[1]
        right, bottom = area[2] - left - outer[2], area[3] - top - outer[3]
        return abs(left - right) <= 1 and abs(top - bottom) <= 1
    case.wait(centred, ANSWER_TIMEOUT, f"the main window with its frame centred on the work area {area}",
              seen=lambda: outer)
    return outer


def case_main_window_centred_with_its_frame(case):
    program = case.start()
    outer = wait_centred_with_its_frame(case, program)
    expect(outer[3] > CLIENT_SIZE[1], f"the window manager drew no title bar: {outer}")


def about_on_main_window(case, program, close):
    """Closes the main window by close(); waits for the About window; gives its rectangle."""
    close(program)
    about = case.wait(lambda: (program.alive() or fail_dead(program)) and about_window(program),
                      ANSWER_TIMEOUT, "the About window", seen=program.windows)
    return about, program.client_rect(about)


def close_about_and_exit(case, program, about):
    program.click(centre(ABOUT_CLOSE_BUTTON), window=about)
    code = program.wait_exit()
    expect(code == 0, f"exit code {code} after closing the About window")


def case_minimised_window_comes_back_to_close(case):
    program = case.start()
    display = case.display
    placed = wait_centred_with_its_frame(case, program)
    display.minimise(program.window)
    case.wait(lambda: program.client_rect() is None, ANSWER_TIMEOUT, "the main window to be minimised")
    about, about_rect = about_on_main_window(case, program, close_by_window_manager)
    # The window manager may bring it back in steps (openbox animates it from its icon), passing
    # other places first; on a busy machine the steps take longer. Where it comes to rest is where
    # it was.
    case.wait(lambda: display.outer_rect(program.window) == placed, ANSWER_TIMEOUT,
              f"the main window back where it was, {placed}, under the About window",
              seen=lambda: display.outer_rect(program.window))
    expect(not display.is_minimised(program.window), "the main window is still marked minimised")
    main = program.client_rect()
    case.keep("about-over-main", display.screenshot((main[0] - 20, main[1] - 40, main[2] + 40, main[3] + 60)))
    expect_about_centred(program, about_rect, "brought back from minimised")
    close_about_and_exit(case, program, about)


def case_about_window_stays_on_the_screen(case):
    program = case.start()
    display = case.display
    area = display.work_area()
    right, bottom = area[0] + area[2], area[1] + area[3]
    # Only the top-left corner of the main window stays on the screen.
    display.move(program.window, right - 250, bottom - 200)
    case.wait(lambda: (program.client_rect() or (0, 0))[:2] > (right - 300, bottom - 250), ANSWER_TIMEOUT,
              "the main window near the bottom-right corner", seen=program.client_rect)
    about, about_rect = about_on_main_window(case, program, close_by_window_manager)
    case.keep("about-in-the-corner", display.screenshot((right - 700, bottom - 600, 700, 600)))
    # Moved just enough: it touches the right and bottom edges of the screen.
    expect(about_rect[0] + about_rect[2] == right and about_rect[1] + about_rect[3] == bottom,
           f"the About window {about_rect} does not end at the screen's corner {right}, {bottom}")
    close_about_and_exit(case, program, about)


def case_display_scaling_2(case):
    program = case.start(scale=2)
    rect = program.client_rect()
    expected = (CLIENT_SIZE[0] * 2, CLIENT_SIZE[1] * 2)
    program.shot("scaled")
    expect(rect[2:] == expected, f"the main window's client area is {rect[2]}x{rect[3]}, not {expected}")
    program.click_key("А")  # at doubled coordinates
    program.wait_title(letter_title("А"))


def case_screenshots(case):
    """The window as it opens, and with a section open, for a software centre. The pointer stays
    outside the window, so that the status stripe shows its resting text."""
    def settled(label):
        # Pictures are decoded when first painted: wait for two pictures alike.
        last = []

        def same():
            shot = program.shot(label)
            alike = bool(last) and shot.difference(last[0]) == 0
            last[:] = [shot]
            return shot if alike else None
        return case.wait(same, ANSWER_TIMEOUT, f"the window to settle for the picture {label}")

    def save(image, name):
        os.makedirs(case.suite.screenshots, exist_ok=True)
        with open(os.path.join(case.suite.screenshots, name), "wb") as out:
            out.write(image.png())

    case.display.tool(["xdotool", "mousemove", "0", "0"])
    program = case.start()
    save(settled("main-window"), "main-window.png")
    before = program.shot("text-view-before", TEXT_VIEW_INSIDE)
    open_section(case, program, "К")
    wait_text_view_change(case, program, before, "text-view-after", "the section's text")
    case.display.tool(["xdotool", "mousemove", "0", "0"])
    save(settled("section"), "section.png")


MAIN_CASES = {
    "letter_opens_section": case_letter_opens_section,
    "damaged_file_uncovers_warning": case_damaged_file_uncovers_warning,
    "missing_file_reports_and_carries_on": case_missing_file_reports_and_carries_on,
    "close_request_shows_about_then_ends": closing_case(close_by_window_manager),
    "exit_link_shows_about_then_ends": closing_case(close_by_exit_link),
    "sigterm_ends_without_about": case_sigterm_ends_quietly,
    "main_window_centred_with_its_frame": case_main_window_centred_with_its_frame,
    "minimised_window_comes_back_to_close": case_minimised_window_comes_back_to_close,
    "about_window_stays_on_the_screen": case_about_window_stays_on_the_screen,
    "display_scaling_2": case_display_scaling_2,
    "screenshots": case_screenshots,
}


# ---------------------------------------------------------------------------------------------
# Bad input: the section file of the clicked key, in turn, is each of these.

CLICKED, SECOND = "К", "Б"
CANNOT_OPEN, CAPACITY = "Cannot open file", "Text exceeds memo capacity"


def replace_with(make):
    def prepare(case):
        path = case.path(SECTION_FILES[CLICKED])
        os.remove(path)
        make(path)
    return prepare


def write_bytes(data):
    def make(path):
        with open(path, "wb") as file:
            file.write(data)
    return replace_with(make)


def make_sparse(path):
    with open(path, "wb") as file:
        file.truncate(8 * 1024 ** 3)


def scatter_nul_bytes(case):
    path = case.path(SECTION_FILES[CLICKED])
    with open(path, "rb") as file:
        data = bytearray(file.read())
    body = data.index(b"\n") + 1  # the first line stays the marker line
    for at in range(body + 40, len(data), 311):
        data[at] = 0
    with open(path, "wb") as file:
        file.write(data)


def long_line(size):
    pattern = b"abc \xe0\xe1\xe2 0123456789 \xc0\xc1\xc2 ......... "
    return (pattern * (size // len(pattern) + 1))[:size]


def replaced_while_running(case, program):
    """Opens the section once, replaces its file by another with the same first line, opens again."""
    path = case.path(SECTION_FILES[CLICKED])
    initial = program.shot("text-view-initial", TEXT_VIEW_INSIDE)
    open_section(case, program, CLICKED)
    first = wait_text_view_change(case, program, initial, "text-view-first-opening", "the section's text")
    expect_no_error_box(program, "after the first opening")
    with open(path, "rb") as file:
        lines = file.read().split(b"\r\n")
    replacement = b"\r\n".join([lines[0]] + lines[1:][::-1] + [b"-- replaced --"])
    staging = os.path.join(case.dir, "replacement")
    with open(staging, "wb") as file:
        file.write(replacement)
    os.replace(staging, path)
    program.click_key(CLICKED)
    wait_text_view_change(case, program, first, "text-view-second-opening", "the replaced file's text")
    return {SECTION_FILES[CLICKED]: ("file", hashlib.sha256(replacement).hexdigest())}


@dataclasses.dataclass
class BadInput:
    name: str
    prepare: Optional[Callable] = None   # makes the section file before the program starts
    error: Optional[str] = None          # the error box it brings up, if any
    broken: bool = False                 # whether it puts the window into the broken state
    while_running: Optional[Callable] = None  # acts while the program runs; gives the files it changed


# The text view takes texts of up to 64 KiB (forms::Memo::kCapacity).
BAD_INPUTS = [
    BadInput("missing", replace_with(lambda path: None), error=CANNOT_OPEN),
    BadInput("directory", replace_with(os.mkdir), error=CANNOT_OPEN),
    BadInput("fifo", replace_with(os.mkfifo), error=CANNOT_OPEN),
    BadInput("symlink_to_dev_zero", replace_with(lambda path: os.symlink("/dev/zero", path)), error=CANNOT_OPEN),
    BadInput("symlink_to_dev_random", replace_with(lambda path: os.symlink("/dev/random", path)),
             error=CANNOT_OPEN),
    BadInput("sparse_8_gib", replace_with(make_sparse), error=CAPACITY),
    BadInput("random_bytes_1_mib", write_bytes(random.Random(1251).randbytes(1024 * 1024)), error=CAPACITY),
    BadInput("random_bytes_60_kib", write_bytes(random.Random(866).randbytes(60 * 1024)), broken=True),
    BadInput("one_line_4_mib", write_bytes(long_line(4 * 1024 * 1024)), error=CAPACITY),
    BadInput("one_line_just_under_capacity", write_bytes(long_line(62 * 1024)), broken=True),
    BadInput("nul_bytes_scattered", scatter_nul_bytes),
    BadInput("only_cr_bytes_to_capacity", write_bytes(b"\r" * (32 * 1024)), broken=True),  # 64 KiB as CR LF
    BadInput("replaced_while_running", while_running=replaced_while_running),
]


class ErrorBoxes:
    """The text of a Qt message box cannot be read from outside on X11 (no accessibility bus here, and
    its Ctrl+C copy exists on Windows only), so error boxes are told apart by their pictures: every box
    of one message for one file looks the same, and a box of another message looks different. The first
    row of the table, a missing file, gives the picture of "Cannot open file"."""

    def __init__(self):
        self.seen = {}

    def check(self, message, image):
        for other, picture in self.seen.items():
            same = image.difference(picture) == 0
            if other == message and not same:
                raise CaseFailure(f"the error box does not look like the other {message!r} box")
            if other != message and same:
                raise CaseFailure(f"the error box looks like the {other!r} box, not a {message!r} one")
        self.seen.setdefault(message, image)


def bad_input_case(row, boxes):
    def run(case):
        if row.prepare:
            row.prepare(case)
        before = snapshot(case.archive)
        program = case.start()
        changed = row.while_running(case, program) if row.while_running else {}
        if not row.while_running:
            program.click_key(CLICKED)
        program.wait_title(letter_title(CLICKED))
        if row.error:
            box = wait_error_box(case, program)
            rect = program.client_rect(box)
            expect(rect is not None, "the error box went before it could be looked at")
            image = case.display.screenshot(rect)
            case.keep("error-box", image)
            boxes.check(row.error, image)
            dismiss_error_box(case, program, box)
        # One thread: once the second key has answered, the first click has been handled to its end.
        clicked = time.monotonic()
        program.click_key(SECOND)
        try:
            case.wait(lambda: program.main_title() == letter_title(SECOND), FROZEN_PATIENCE,
                      f"the title {letter_title(SECOND)!r} after a click on {SECOND}", seen=program.main_title)
        except CaseFailure as failure:
            boxes_up = program.error_boxes()
            raise CaseFailure(f"{failure}; error boxes up: {boxes_up}" if boxes_up else str(failure))
        answered = time.monotonic() - clicked
        expect_no_error_box(program, f"after opening {SECOND}")
        expect(program.alive(), "the program ended")
        yellow = yellow_in_warning(program, "warning")
        expect((yellow > 500) == row.broken,
               f"{yellow} yellow pixels where the warning lies: the window should "
               f"{'' if row.broken else 'not '}be in the broken state")
        case.close()
        after = snapshot(case.archive)
        changes = compare_snapshots(before, after, changed)
        for name, expected in changed.items():
            if after.get(name) != expected:
                changes.append(f"{name}: {expected} (as the case left it) -> {after.get(name)}")
        expect(not changes, "the archive copy changed:\n  " + "\n  ".join(changes))
        # A bound against hangs, not a measure of speed: that is the benchmarks' business.
        expect(answered <= ANSWER_TIMEOUT, f"the program answered the click on {SECOND} only after "
                                           f"{answered:.1f} s, busy with the file of {CLICKED}: it hung")
        print(f"  answered the next click after {answered:.2f} s")
    return run


# ---------------------------------------------------------------------------------------------

class Suite:
    def __init__(self, program, archive, artifacts, screenshots, services=()):
        self.program = os.path.abspath(program)
        self.screenshots = os.path.abspath(screenshots)
        self.archive = os.path.abspath(archive)
        self.artifacts = os.path.abspath(artifacts)
        self.workdir = tempfile.mkdtemp(prefix="tarvelin-e2e-")
        self.display = Display(self.workdir)
        # Started after the X server, each with start() and stop(), given the display.
        self.services = [service(self.display) for service in services]

    def run(self, cases):
        failures = 0
        self.display.start()
        for service in self.services:
            service.start()
        print(f"X server {self.display.name}, openbox, archive {self.archive}", flush=True)
        for name, body in cases:
            started = time.monotonic()
            case = Case(self, name)
            signal.alarm(CASE_TIMEOUT)
            try:
                body(case)
            except (CaseFailure, CaseTimeout, Exception) as error:
                signal.alarm(0)
                failures += 1
                kind = "" if isinstance(error, (CaseFailure, CaseTimeout)) else traceback.format_exc()
                print(f"FAIL {name} ({time.monotonic() - started:.1f} s)\n  {error}\n{kind}", flush=True)
                for program in case.programs:
                    if program.log().strip():
                        print(f"  program output:\n{program.log()}", flush=True)
                for path in case.report(self.artifacts):
                    print(f"  kept: {path}", flush=True)
            else:
                signal.alarm(0)
                print(f"ok   {name} ({time.monotonic() - started:.1f} s)", flush=True)
            finally:
                signal.alarm(0)
                case.close()
        return failures

    def close(self, keep):
        for service in reversed(self.services):
            service.stop()
        self.display.stop()
        if not keep:
            shutil.rmtree(self.workdir, ignore_errors=True)


def run_cases(cases, selected, program, archive, artifacts, screenshots, keep, services=()):
    """Runs the named cases of a table, or all of them when none is named, on one X server and the
    services the driver starts beside it; a driver's main() gives its table and its arguments.
    Returns the exit status."""
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print(f"missing tools: {' '.join(missing)} (scripts/install-deps.sh installs them)")
        return 1
    if selected:
        unknown = set(selected) - {name for name, _ in cases}
        if unknown:
            print(f"no such case: {', '.join(sorted(unknown))}; cases: {', '.join(name for name, _ in cases)}")
            return 1
        cases = [(name, body) for name, body in cases if name in selected]

    shutil.rmtree(artifacts, ignore_errors=True)

    def on_alarm(signum, frame):
        raise CaseTimeout(f"the case took longer than {CASE_TIMEOUT} s")

    def on_termination(signum, frame):
        raise SystemExit(f"stopped by signal {signum}")
    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, on_termination)
    signal.signal(signal.SIGINT, on_termination)

    suite = Suite(program, archive, artifacts, screenshots, services)
    started = time.monotonic()
    try:
        failures = suite.run(cases)
    finally:
        suite.close(keep)
    print(f"{len(cases) - failures} of {len(cases)} cases passed in {time.monotonic() - started:.1f} s")
    return 1 if failures else 0


def argument_parser(description):
    """The arguments every driver takes: the program, the archive, the cases, where failures go."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--archive", required=True)
    parser.add_argument("--case", action="append", help="run only this case (repeatable)")
    parser.add_argument("--artifacts", default="e2e-artifacts", help="where a failed case's pictures go")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folders")
    return parser


def main():
    parser = argument_parser(__doc__)
    parser.add_argument("--group", choices=["main", "bad-input"], required=True)
    parser.add_argument("--screenshots", help="where the case screenshots writes its pictures "
                                              "(default: screenshots beside the artifacts)")
    arguments = parser.parse_args()

    if arguments.group == "main":
        cases = list(MAIN_CASES.items())
    else:
        boxes = ErrorBoxes()
        cases = [(f"bad_input_{row.name}", bad_input_case(row, boxes)) for row in BAD_INPUTS]
    screenshots = arguments.screenshots or os.path.join(arguments.artifacts, "screenshots")
    return run_cases(cases, arguments.case, arguments.program, arguments.archive,
                     os.path.join(arguments.artifacts, arguments.group), screenshots, arguments.keep)


if __name__ == "__main__":
    sys.exit(main())
