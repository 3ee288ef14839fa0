#!/usr/bin/python3
"""The built program as a process, on a real X server: how it starts and ends.

Closed standard descriptors, each termination signal at every stage of a run (before it runs, as
soon as the program can take it, while the toolkit starts, idle, with the error box up, with the
About window up, and sent over and over until the process has gone), no display at all, and a
display that goes away. Every case checks how the process ends: its exit status, what it printed, and which
windows it showed. Uses the X server, window manager and case machinery of e2e.py.

    process.py --program build/bin/tarvelin --archive archive [--case NAME]...
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

import e2e
from e2e import CaseFailure, expect

SIGNALS = {"sigterm": signal.SIGTERM, "sighup": signal.SIGHUP, "sigint": signal.SIGINT}
START_POLL_TIMEOUT = 5.0  # from the start of the process to a stage of its start-up
NO_DISPLAY_LINE = "tarvelin: no display could be opened"


def _as_a_desktop_starts_it(closed_descriptors=(), pending_signal=None):
    """In the child before exec: die with the driver, and take the termination signals as a desktop's
    launcher hands them over (a driver started in the background may have them ignored). A pending
    signal is sent to the child with that signal blocked: it waits through exec, blocked as the
    starter left it, until the program takes it."""
    def prepare():
        e2e._die_with_parent()
        for number in SIGNALS.values():
            signal.signal(number, signal.SIG_DFL)
        for descriptor in closed_descriptors:
            os.close(descriptor)
        if pending_signal:
            signal.pthread_sigmask(signal.SIG_BLOCK, {pending_signal})
            os.kill(os.getpid(), pending_signal)
    return prepare


def start(case, display=None, env_changes=None, closed_descriptors=(), pending_signal=None):
    """Starts the program in the case's archive copy; its standard output and error go to a log."""
    display = display or case.display
    env = display.env()
    for key, value in (env_changes or {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    log_path = os.path.join(case.dir, f"program-{len(case.programs)}.log")
    with open(log_path, "wb") as log:
        process = subprocess.Popen([case.suite.program], cwd=case.archive, env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT,
                                   preexec_fn=_as_a_desktop_starts_it(closed_descriptors, pending_signal))
    program = e2e.Program(case, process, log_path, 1)
    case.programs.append(program)
    return program


def poll_process(program, ready, what):
    """Polls, without sleeping, until ready(pid) holds; fails when the program ends first."""
    deadline = time.monotonic() + START_POLL_TIMEOUT
    while not ready(program.process.pid):
        if not program.alive():
            raise CaseFailure(f"the program ended at start-up with code {program.process.returncode}")
        if time.monotonic() > deadline:
            raise CaseFailure(f"waited {START_POLL_TIMEOUT:.0f} s for {what}")


def catches_termination_signals(pid):
    wanted = sum(1 << (number - 1) for number in SIGNALS.values())
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & wanted == wanted
    except OSError:
        pass
    return False


def loaded_the_x11_platform(pid):
    try:
        with open(f"/proc/{pid}/maps") as maps:
            return "libqxcb" in maps.read()
    except OSError:
        return False


def expect_quiet_end(program, what):
    code = program.wait_exit()
    expect(code == 0, f"{what}: exit code {code}" + (f" (killed by signal {-code})" if code < 0 else ""))
    printed = program.log()
    expect(not printed, f"{what}: the program printed:\n{printed}")


def about_shown(events):
    size = f"width {e2e.ABOUT_SIZE[0]}, height {e2e.ABOUT_SIZE[1]}"
    return [event for event in events if size in event]


# ---------------------------------------------------------------------------------------------
# Termination signals at every stage of a run.

def stage_starting(ready, what, delay=0.0):
    """Signals the moment ready(pid) holds, or delay seconds later."""
    def act(case, program, signal_number):
        poll_process(program, ready, what)
        time.sleep(delay)
        program.process.send_signal(signal_number)
    return act


def stage_idle(case, program, signal_number):
    program.wait_for_main_window()
    e2e.open_section(case, program, "А")
    program.process.send_signal(signal_number)


def stage_error_box(case, program, signal_number):
    program.wait_for_main_window()
    program.click_key("К")  # its file is gone: see prepare_error_box
    e2e.wait_error_box(case, program)
    program.process.send_signal(signal_number)


def prepare_error_box(case):
    os.remove(case.path(e2e.SECTION_FILES["К"]))


def stage_about(case, program, signal_number):
    program.wait_for_main_window()
    e2e.close_by_window_manager(program)
    case.wait(lambda: (program.alive() or e2e.fail_dead(program)) and e2e.about_window(program),
              e2e.ANSWER_TIMEOUT, "the About window", seen=program.windows)
    program.process.send_signal(signal_number)


def stage_repeated(case, program, signal_number):
    """Over and over, from the moment the window shows until the process has gone."""
    program.wait_for_main_window()
    deadline = time.monotonic() + e2e.EXIT_TIMEOUT
    sent = 0
    while program.alive() and time.monotonic() < deadline:
        try:
            program.process.send_signal(signal_number)
        except ProcessLookupError:
            break
        sent += 1
    expect(sent > 1, f"only {sent} signal sent before the process ended")


# What a run ended at each stage may have shown: nothing at all when the signal came before the
# program ran (its windows are built, but kept off the screen), the main window but not the About
# window where the signal may have come after the main window was shown, and the About window
# where it was up already.
NOTHING, NO_ABOUT, ABOUT = "nothing", "no About window", "the About window"

# name: (what is done to the archive first, what is done to the running program, what it may show);
# a stage without an action sends the signal before the program runs, blocked, so that it waits.
STAGES = {
    "before_it_runs": (None, None, NOTHING),
    # Before its handlers are in place only the dynamic loader runs, mapping the libraries: no
    # program that loads them can take a signal there.
    "as_soon_as_it_can": (None, stage_starting(catches_termination_signals, "the signal handlers"), NO_ABOUT),
    "while_the_toolkit_starts": (None, stage_starting(loaded_the_x11_platform, "Qt's X11 platform"), NO_ABOUT),
    "while_the_windows_are_built": (None, stage_starting(loaded_the_x11_platform, "Qt's X11 platform", 0.03),
                                    NO_ABOUT),
    "idle": (None, stage_idle, NO_ABOUT),
    "with_the_error_box_up": (prepare_error_box, stage_error_box, NO_ABOUT),
    "with_the_about_window_up": (None, stage_about, ABOUT),
    "over_and_over_until_exit": (None, stage_repeated, NO_ABOUT),
}


def signal_case(stage, signal_number):
    prepare, act, may_show = STAGES[stage]

    def run(case):
        if prepare:
            prepare(case)
        watch = e2e.WindowWatch(case.display, os.path.join(case.dir, "windows-shown.log"))
        try:
            program = start(case, pending_signal=None if act else signal_number)
            if act:
                act(case, program, signal_number)
            expect_quiet_end(program, f"{signal.Signals(signal_number).name} {stage.replace('_', ' ')}")
            shown = watch.shown()
        finally:
            watch.close()
        if may_show == NOTHING:
            expect(not shown, "windows were shown although the signal came before the program ran:\n" +
                   "\n".join(shown))
        elif may_show == NO_ABOUT:
            about = about_shown(shown)
            expect(not about, "the About window was shown: the closing sequence ran\n" + "\n".join(about))
    return run


# ---------------------------------------------------------------------------------------------
# Standard descriptors and the display.

def closed_descriptors_case(closed):
    """Started with standard descriptors closed, and without XDG_RUNTIME_DIR, which makes Qt warn on
    standard error: the warning must not land in what the toolkit opened in their place (the display
    connection), so the program shows its window, opens a section and ends on SIGTERM."""
    def run(case):
        program = start(case, env_changes={"XDG_RUNTIME_DIR": None}, closed_descriptors=closed)
        program.wait_for_main_window()
        for descriptor in closed:
            target = os.readlink(f"/proc/{program.process.pid}/fd/{descriptor}")
            expect(target == "/dev/null", f"descriptor {descriptor} of the program is {target}, not /dev/null")
        e2e.open_section(case, program, "А")
        program.process.send_signal(signal.SIGTERM)
        code = program.wait_exit()
        expect(code == 0, f"exit code {code} after SIGTERM")
    return run


def no_display_case(env_changes, shown_as):
    def run(case):
        program = start(case, env_changes=env_changes)
        code = program.wait_exit()
        printed = program.log()
        expect(code == 1, f"exit code {code}, not 1" + (" (a core dump?)" if code < 0 else "") + f"; it printed:\n{printed}")
        expect(printed == f"{NO_DISPLAY_LINE} ({shown_as})\n", f"it printed, in place of one line:\n{printed}")
    return run


def display_lost_case(signal_number):
    """A display of its own for the program, which goes away under it, as at the end of a session."""
    def run(case):
        display = e2e.Display(tempfile.mkdtemp(prefix="display-", dir=case.dir))
        try:
            display.start()
            program = start(case, display=display)
            # The program's own window on this display, found by its title.
            deadline = time.monotonic() + e2e.START_TIMEOUT
            while not any(pid == program.process.pid for _, pid, _ in display.windows()):
                expect(program.alive(), f"the program ended at start-up with code {program.process.returncode}")
                expect(time.monotonic() < deadline, "the program showed no window")
                time.sleep(0.05)
            display.xvfb.send_signal(signal_number)
            display.xvfb.wait(timeout=e2e.EXIT_TIMEOUT)
            expect_quiet_end(program, f"the X server ended by {signal.Signals(signal_number).name}")
        finally:
            display.stop()
    return run


def cases():
    table = [
        ("standard_error_closed_with_a_warning", closed_descriptors_case((2,))),
        ("all_standard_descriptors_closed_with_a_warning", closed_descriptors_case((0, 1, 2))),
    ]
    for stage in STAGES:
        for name, number in SIGNALS.items():
            table.append((f"{name}_{stage}", signal_case(stage, number)))
    table += [
        ("no_display_set", no_display_case({"DISPLAY": None}, "DISPLAY is not set")),
        ("display_not_there", no_display_case({"DISPLAY": ":4095"}, "DISPLAY=:4095")),
        ("display_ends", display_lost_case(signal.SIGTERM)),
        ("display_killed", display_lost_case(signal.SIGKILL)),
    ]
    return table


def main():
    arguments = e2e.argument_parser(__doc__).parse_args()
    artifacts = os.path.join(arguments.artifacts, "process")
    # The suite's screenshots belong to the main group's metainfo case, which is not run here.
    return e2e.run_cases(cases(), arguments.case, arguments.program, arguments.archive, artifacts,
                         os.path.join(artifacts, "screenshots"), arguments.keep)


if __name__ == "__main__":
    sys.exit(main())
