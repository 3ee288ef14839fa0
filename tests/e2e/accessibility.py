#!/usr/bin/python3
"""The built program as a screen reader meets it, on a real X server.

Starts a private D-Bus session and the desktop's accessibility bus (AT-SPI) beside its own Xvfb and
openbox, switches accessibility on as a screen reader does, and reads the program through the bus
with pyatspi: each control by its name, role, states, description and actions. It acts through the
accessibility actions alone, except for one real pointer move, and reads what changed through the
bus and its events. Uses the X server, window manager and case machinery of e2e.py.

    accessibility.py --program build/bin/tarvelin --archive archive [--case NAME]...
"""

import os
import select
import shutil
import subprocess
import sys
import time

import e2e
from e2e import BASE_TITLE, expect, letter_title

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
BUS_TIMEOUT = 10.0
ANSWER_TIMEOUT = 5.0  # a bound on the wait for the program to answer an action or a move
ABOUT_TITLE = e2e.ABOUT_TITLE

# Read from the bus: role, states it must have, states it must not have, description, actions.
PRESS = ["Press"]
BUTTON = ["Press", "SetFocus"]  # Qt's own push buttons
KEY = ("push button", {"enabled", "sensitive", "focusable", "showing"}, set(), "", BUTTON)
KEY_WITHOUT_SECTION = ("push button", {"showing"}, {"enabled", "sensitive", "focusable"}, "", [])
LINK = ("link", {"showing", "enabled"}, {"focusable"})
MAIN_CONTROLS = [
    # name, role, with, without, description, actions
    ("", "image", {"showing"}, set(), "", []),
    ("Свернуть / Развернуть", "push button", {"showing", "enabled"}, {"focusable"}, "", PRESS),
    ("Сделано в России", "status bar", {"showing"}, set(), "", []),
    ("Внимание!", "label", set(), {"showing"}, "", []),
    ("Текст не может быть отображен. Возможно, поврежден текстовый архив или ваша система имеет "
     "нестандартные настройки. Перезапустите словарь!", "label", set(), {"showing"}, "", []),
    ("Латинские", *LINK, "Буквы латинского алфавита", PRESS),
    ("Смайлики", *LINK, "", PRESS),  # the hover text says no more than the name
    ("Анекдоты", *LINK, "Анекдоты про программиста", PRESS),
    ("О программе", *LINK, "", PRESS),
    ("Выход", *LINK, "Закрыть словарь", PRESS),
] + [(letter, *KEY) for letter in "АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЭЮЯ"] + [
    (letter, *KEY_WITHOUT_SECTION) for letter in "ЁЙЩЬЫЪ"] + [
    ("Словарь", "text", {"showing", "focusable", "read only"}, {"editable"}, "", ["SetFocus"]),
]
ABOUT_CONTROLS = [
    ("Кварсет v2.0", "label", {"showing"}, set(), "", []),
    ("Закрыть", "push button", {"showing", "enabled", "focusable"}, set(), "", BUTTON),
    ("Супер прога от Кродека!", "label", {"showing"}, set(), "", []),
]
MARKER_LINES = {"К": "К-root-ой .................... См. R00t.", "Смайлики": "Стандаpтные:"}


class Bus:
    """A private D-Bus session with the accessibility bus on it, accessibility switched on."""

    def __init__(self, display):
        self.display = display
        self.processes = []

    def start(self):
        read_end, write_end = os.pipe()
        with open(os.path.join(self.display.workdir, "dbus.log"), "wb") as log:
            self.processes.append(subprocess.Popen(
                ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write_end}"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                env=self.display.env(), preexec_fn=e2e._die_with_parent))
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], BUS_TIMEOUT)
        address = os.read(read_end, 4096).decode().strip() if ready else ""
        os.close(read_end)
        if not address:
            raise RuntimeError("the D-Bus session did not start:\n" + self.display.log_tail("dbus.log"))
        # The driver's own bus too: pyatspi finds the accessibility bus through it.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DISPLAY"] = self.display.name
        self.display.extra_env["DBUS_SESSION_BUS_ADDRESS"] = address
        with open(os.path.join(self.display.workdir, "at-spi.log"), "wb") as log:
            self.processes.append(subprocess.Popen(
                [LAUNCHER, "--launch-immediately"], stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT, env=self.display.env(), preexec_fn=e2e._die_with_parent))

        from gi.repository import Gio, GLib
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        deadline = time.monotonic() + BUS_TIMEOUT
        while True:
            try:
                # What a screen reader does when it starts: toolkits then open their side of the bus.
                session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                                         GLib.Variant("b", True))),
                                  None, Gio.DBusCallFlags.NONE, 2000, None)
                break
            except GLib.Error as error:
                if time.monotonic() > deadline:
                    raise RuntimeError(f"the accessibility bus did not start: {error.message}\n"
                                       + self.display.log_tail("at-spi.log"))
                time.sleep(0.1)

    def stop(self):
        for process in reversed(self.processes):
            e2e.stop_process(process)


class Reader:
    """The program as pyatspi reads it; keeps the events that a screen reader listens to."""

    EVENTS = ["object:property-change:accessible-name", "object:state-changed:showing", "window:activate"]

    def __init__(self, case, program):
        import pyatspi
        self.pyatspi = pyatspi
        self.case = case
        self.program = program
        self.events = []
        self.listener = lambda event: self.events.append(
            (event.type, self.safe(lambda: event.source.name), self.safe(lambda: event.source.getRoleName()),
             event.detail1, event.any_data if isinstance(event.any_data, str) else None))
        pyatspi.Registry.registerEventListener(self.listener, *self.EVENTS)
        self.app = self.wait(self.find_app, "the program on the accessibility bus")

    def close(self):
        self.pyatspi.Registry.deregisterEventListener(self.listener, *self.EVENTS)

    @staticmethod
    def safe(read):
        try:
            return read()
        except Exception:
            return None

    def pump(self):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait(self, probe, what, timeout=ANSWER_TIMEOUT, seen=None):
        def pumped():
            self.pump()
            return self.safe(probe)
        return self.case.wait(pumped, timeout, what, seen=seen)

    def find_app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and self.safe(app.get_process_id) == self.program.process.pid:
                return app
        return None

    def window(self, name):
        for index in range(self.app.childCount):
            window = self.app.getChildAtIndex(index)
            if window is not None and window.name == name:
                return window
        return None

    def wait_window(self, name):
        return self.wait(lambda: self.window(name), f"a window named {name!r}",
                         seen=lambda: [self.safe(lambda: child.name) for child in self.app])

    def children(self, accessible):
        return [accessible.getChildAtIndex(index) for index in range(accessible.childCount)]

    def find(self, parent, name, role=None):
        """The first control of that name (and role) under parent, depth first in its order."""
        for child in self.children(parent):
            if child.name == name and (role is None or child.getRoleName() == role):
                return child
            found = self.find(child, name, role)
            if found is not None:
                return found
        return None

    def control(self, parent, name, role=None):
        found = self.find(parent, name, role)
        expect(found is not None, f"no control named {name!r}{f' ({role})' if role else ''} on the bus; "
                                  f"there are: {[(c.name, c.getRoleName()) for c in self.children(parent)]}")
        return found

    def states(self, accessible):
        return {self.pyatspi.stateToString(state) for state in accessible.getState().getStates()}

    def actions(self, accessible):
        try:
            action = accessible.queryAction()
        except NotImplementedError:
            return []
        return [action.getName(index) for index in range(action.nActions)]

    def press(self, accessible):
        action = accessible.queryAction()
        names = [action.getName(index) for index in range(action.nActions)]
        expect("Press" in names, f"{accessible.name!r} has no press action, only {names}")
        action.doAction(names.index("Press"))

    def text(self, accessible):
        text = accessible.queryText()
        return text.getText(0, text.characterCount)

    def extents(self, accessible):
        box = accessible.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def centre(self, accessible):
        left, top, width, height = self.extents(accessible)
        return left + width // 2, top + height // 2

    def events_of(self, kind, name):
        self.pump()
        return [event for event in self.events if event[0] == kind and event[1] == name]


def check_controls(reader, window, table):
    """Each control of the table is there with its role, states, description and actions."""
    problems = []
    for name, role, having, lacking, description, actions in table:
        control = reader.find(window, name, role)
        if control is None:
            problems.append(f"{name!r}: no {role} of this name")
            continue
        states = reader.states(control)
        if having - states or lacking & states:
            problems.append(f"{name!r}: states {sorted(states)}; must have {sorted(having)}, not {sorted(lacking)}")
        if control.description != description:
            problems.append(f"{name!r}: description {control.description!r}, not {description!r}")
        if reader.actions(control) != actions:
            problems.append(f"{name!r}: actions {reader.actions(control)}, not {actions}")
    expect(not problems, "controls read through the accessibility bus:\n    " + "\n    ".join(problems))


def start(case):
    case.display.tool(["xdotool", "mousemove", "0", "0"])  # over none of the program's windows
    program = case.start()
    reader = Reader(case, program)
    case.cleanups.append(reader.close)
    window = reader.wait_window(BASE_TITLE)
    return program, reader, window


def case_every_control_reads_as_it_shows(case):
    program, reader, window = start(case)
    expect(window.getRoleName() == "frame", f"the main window is a {window.getRoleName()}, not a frame")
    check_controls(reader, window, MAIN_CONTROLS)
    # The window's children come in the order of its layout: title, stripes, warning, links, keys
    # row by row, text view; the picture they lie on last, or a screen reader's pointer finds it
    # first, over every control.
    names = [child.name for child in reader.children(window)]
    order = ["Свернуть / Развернуть", "Сделано в России", "Внимание!", "Латинские", "Выход", "А", "Й",
             "К", "Я", "Словарь", ""]
    positions = [len(names) - 1 - names[::-1].index(name) if name in names else -1 for name in order]
    expect(positions == sorted(positions) and -1 not in positions, f"the window's children in this order: {names}")


def case_letter_and_link_open_by_action(case):
    program, reader, window = start(case)
    for trigger, title, view_name in [("К", letter_title("К"), 'Буква "К"'),
                                      ("Смайлики", f"{BASE_TITLE} - Смайлики", "Смайлики")]:
        reader.press(reader.control(window, trigger))
        reader.wait(lambda: window.name == title, f"the main window named {title!r}", seen=lambda: window.name)
        expect(reader.events_of("object:property-change:accessible-name", title),
               f"no name change event told the window's new name {title!r}")
        view = reader.wait(lambda: reader.find(window, view_name, "text"), f"a text view named {view_name!r}")
        first_line = reader.text(view).split("\n")[0].rstrip("\r\u2029")
        expect(first_line == MARKER_LINES[trigger], f"the text view reads {first_line!r} after {trigger}")


def case_status_stripe_tells_what_the_pointer_is_over(case):
    program, reader, window = start(case)
    stripe = reader.control(window, "Сделано в России", "status bar")
    link = reader.control(window, "Анекдоты", "link")
    left, top, width, height = reader.extents(link)
    x, y = left + width // 2, top + height // 2
    # What a screen reader asks the window for what lies under the pointer: the topmost control.
    for what, (at_x, at_y) in [("Анекдоты", (x, y)), ("К", reader.centre(reader.control(window, "К"))),
                               ("", (left + width + 10, y))]:
        found = window.queryComponent().getAccessibleAtPoint(at_x, at_y, reader.pyatspi.DESKTOP_COORDS)
        expect(found is not None and found.name == what,
               f"under ({at_x}, {at_y}) the window finds {reader.safe(lambda: found.name)!r}, not {what!r}")
    case.display.tool(["xdotool", "mousemove", str(x), str(y)])
    wanted = "Анекдоты про программиста"
    reader.wait(lambda: stripe.name == wanted, f"the status stripe to read {wanted!r}", seen=lambda: stripe.name)
    reader.wait(lambda: reader.events_of("object:property-change:accessible-name", wanted),
                f"a name change event of the status stripe with {wanted!r}")


def case_title_strip_switches_the_placement(case):
    program, reader, window = start(case)
    strip = reader.control(window, "Свернуть / Развернуть", "push button")
    view = reader.control(window, "Словарь", "text")
    link = reader.control(window, "Анекдоты", "link")
    normal = reader.extents(view)
    for tall in (True, False):
        if not tall:
            # Under the tall text view the link takes no press, as it takes no click; the press
            # before the strip's is answered before it.
            reader.press(link)
        reader.press(strip)
        reader.wait(lambda: (reader.extents(view)[3] > normal[3]) == tall,
                    f"the text view {'tall' if tall else 'back to its place'}", seen=lambda: reader.extents(view))
        covered = "showing" not in reader.states(link)
        expect(covered == tall, f"the link under the {'tall' if tall else 'normal'} text view "
                                f"{'shows' if tall else 'does not show'}: {sorted(reader.states(link))}")
    expect(reader.extents(view) == normal, f"the text view at {reader.extents(view)}, not back at {normal}")
    expect(window.name == BASE_TITLE, f"a press on the covered link opened a section: {window.name!r}")


def case_damaged_file_shows_the_warning(case):
    with open(case.path(e2e.SECTION_FILES["К"]), "r+b") as file:
        file.write(b"X")
    program, reader, window = start(case)
    reader.press(reader.control(window, "К"))
    reader.wait(lambda: window.name == letter_title("К"), "the title of К", seen=lambda: window.name)
    warning = reader.control(window, "Внимание!", "label")
    reader.wait(lambda: "showing" in reader.states(warning), "the warning to show",
                seen=lambda: sorted(reader.states(warning)))
    expect(reader.events_of("object:state-changed:showing", "Внимание!"), "no event told that the warning shows")
    view = reader.control(window, 'Буква "К"', "text")
    expect("showing" not in reader.states(view), f"the text view still shows: {sorted(reader.states(view))}")


def case_error_box_reads_and_closes_by_its_button(case):
    os.remove(case.path(e2e.SECTION_FILES["К"]))
    program, reader, window = start(case)
    reader.press(reader.control(window, "К"))
    box = reader.wait_window(e2e.ERROR_CAPTION)
    expect(box.getRoleName() == "alert", f"the error box is a {box.getRoleName()}, not an alert")
    reader.control(box, "Cannot open file 01010.Z.", "label")
    reader.press(reader.control(box, "OK", "push button"))
    reader.wait(lambda: reader.window(e2e.ERROR_CAPTION) is None, "the error box to close")
    expect(program.alive(), "the program ended with the error box")


def case_about_reads_and_closes_by_its_button(case):
    program, reader, window = start(case)
    reader.press(reader.control(window, "Выход", "link"))
    about = reader.wait_window(ABOUT_TITLE)
    expect(about.getRoleName() == "dialog", f"the About window is a {about.getRoleName()}, not a dialog")
    check_controls(reader, about, ABOUT_CONTROLS)
    # While it is up, the main window takes no press, as it takes no click: a key would open its
    # section under it, the exit link would start the closing sequence a second time.
    reader.press(reader.control(window, "К"))
    reader.press(reader.control(window, "Выход", "link"))
    time.sleep(0.5)
    reader.pump()
    expect(window.name == BASE_TITLE, f"a press on the main window went through the About window: {window.name!r}")
    expect(reader.window(e2e.ERROR_CAPTION) is None, "a press on the main window under the About window "
                                                     "showed an error box")
    reader.press(reader.control(about, "Закрыть", "push button"))
    code = program.wait_exit()
    expect(code == 0, f"the program ended with code {code}")


CASES = {
    "every_control_reads_as_it_shows": case_every_control_reads_as_it_shows,
    "letter_and_link_open_by_action": case_letter_and_link_open_by_action,
    "status_stripe_tells_what_the_pointer_is_over": case_status_stripe_tells_what_the_pointer_is_over,
    "title_strip_switches_the_placement": case_title_strip_switches_the_placement,
    "damaged_file_shows_the_warning": case_damaged_file_shows_the_warning,
    "error_box_reads_and_closes_by_its_button": case_error_box_reads_and_closes_by_its_button,
    "about_reads_and_closes_by_its_button": case_about_reads_and_closes_by_its_button,
}


def main():
    arguments = e2e.argument_parser(__doc__).parse_args()
    missing = [tool for tool in ["dbus-daemon", LAUNCHER] if shutil.which(tool) is None]
    if missing:
        print(f"missing: {' '.join(missing)} (scripts/install-deps.sh installs them)")
        return 1
    # Every wait of a case is bounded well inside this; the whole test fails within a minute.
    e2e.CASE_TIMEOUT = 20
    return e2e.run_cases(list(CASES.items()), arguments.case, arguments.program, arguments.archive,
                         os.path.join(arguments.artifacts, "accessibility"), arguments.artifacts, arguments.keep,
                         services=[Bus])


if __name__ == "__main__":
    sys.exit(main())
