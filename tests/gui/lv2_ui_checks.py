"""The LV2 editor in a real LV2 host: jalv's GTK front end (suil embeds our X11 UI) on the test
display, with a private JACK server on the dummy backend, so the plug-in's audio runs while its
window is open. The window is closed the way a user closes it (the window manager's delete
request) and then opened again in a new jalv."""

import contextlib
import os
import subprocess
import time

import waiting
import xsession
from standalone_app import DESIGN_H, DESIGN_W, SCOPE, EmbeddedEditor, panel_problems

URI = "https://www.talven-techno.com/plugins/kick-rumble"
TITLE = "Talven Kick Rumble"
CLOSE_WAIT_S = 30
REPEAT_CLOSE_S = 5


def close_window(display, window):
    """Sends WM_DELETE_WINDOW, as a window manager does when the user closes a window."""
    from Xlib import X, display as xdisplay, protocol   # Debian's python3-xlib
    d = xdisplay.Display(display.env["DISPLAY"])
    try:
        w = d.create_resource_object("window", window)
        event = protocol.event.ClientMessage(
            window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
            data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=0)
        d.flush()
    finally:
        d.close()


class JackServer:
    def __init__(self, artefacts, env):
        self.name = f"tw-gui-{os.getpid()}"
        self.env = dict(env, JACK_DEFAULT_SERVER=self.name, JACK_NO_AUDIO_RESERVATION="1")
        self.log = open(os.path.join(artefacts, "jackd.log"), "wb")
        self.process = subprocess.Popen(["jackd", "-n", self.name, "--no-realtime", "-d", "dummy", "-r", "48000",
                                         "-p", "256"], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)

        def answering_or_ended():
            return (self.process.poll() is not None
                    or subprocess.run(["jack_lsp"], env=self.env, capture_output=True, timeout=10).returncode == 0)

        if waiting.until(answering_or_ended, 20) and self.process.poll() is None:
            return
        self.stop()
        raise xsession.XError(f"the private JACK server did not start (see {self.log.name})")

    def ports(self):
        return subprocess.run(["jack_lsp"], env=self.env, capture_output=True, text=True, timeout=10).stdout.split()

    @contextlib.contextmanager
    def note_loop(self, name, destination, timeout=10):
        """jack_midiseq playing note 36 every 24000 frames into `destination` while the block
        runs; yields whether the connection was made."""
        log = open(os.path.join(os.path.dirname(self.log.name), f"{name}.log"), "wb")
        player = subprocess.Popen(["jack_midiseq", name, "24000", "0", "36", "2000"], env=self.env,
                                  stdout=log, stderr=subprocess.STDOUT)
        try:
            def connected_or_ended():
                if player.poll() is not None:
                    return "ended"
                ports = self.ports()
                if f"{name}:out" not in ports or destination not in ports:
                    return None
                return subprocess.run(["jack_connect", f"{name}:out", destination], env=self.env,
                                      capture_output=True, timeout=10).returncode == 0 and "connected"

            yield waiting.until(connected_or_ended, timeout) == "connected"
        finally:
            xsession.stop(player)
            log.close()

    def stop(self):
        xsession.stop(self.process)
        self.log.close()


def close_until_ended(display, window, host):
    """Closes jalv's window and waits for jalv to end; returns how many close requests it took.
    On a machine with every core busy, jalv's GTK window now and then lets a delete request pass
    without acting on it (its main loop idles in poll, the window stays up; the same request sent
    again closes it at once), so a request is repeated while the window stays up, as a user clicks
    the close button again. A jalv that is still there CLOSE_WAIT_S after the first request raises
    subprocess.TimeoutExpired."""
    deadline = time.monotonic() + CLOSE_WAIT_S
    requests = 0
    while True:
        close_window(display, window)
        requests += 1
        try:
            host.wait(timeout=max(0.1, min(REPEAT_CLOSE_S, deadline - time.monotonic())))
            return requests
        except subprocess.TimeoutExpired:
            if time.monotonic() >= deadline or not display.windows(f"^{TITLE}$", host.pid):
                host.wait(timeout=max(0.1, deadline - time.monotonic()))
                return requests


def dump_threads(pid, path):
    """Every thread's stack of a process that is stuck, into `path`, so that a failure in CI
    shows where it waits. gdb attaches by pid (ptrace); what it cannot read is said in the file."""
    try:
        out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "set pagination off",
                              "-ex", "thread apply all bt"], capture_output=True, text=True, timeout=90)
        text = out.stdout + out.stderr
    except (OSError, subprocess.TimeoutExpired) as e:
        text = f"no backtrace: {e}\n"
    with open(path, "w") as f:
        f.write(text)


def editor_child(display, window):
    """The largest window inside the host's window: the plug-in's own X11 window."""
    children = [c for c in display.children(window) if c[3] > 100 and c[4] > 100]
    return max(children, key=lambda c: c[3] * c[4]) if children else None


def open_once(display, jack, lv2_path, home, artefacts, label):
    problems = []
    env = dict(jack.env, DISPLAY=display.env["DISPLAY"], LV2_PATH=lv2_path, HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(artefacts, f"{label}.log"), "wb") as log:
        # jalv reads commands from its standard input and ends when it closes: keep it open.
        host = subprocess.Popen(["jalv.gtk3", "-n", label, URI], env=env, stdin=subprocess.PIPE,
                                stdout=log, stderr=subprocess.STDOUT)
        try:
            window = display.wait_for_window(f"^{TITLE}$", pid=host.pid, timeout=40, process=host)
            # suil maps the plug-in's own window into jalv's once the UI is made, and it is
            # painted after that: wait for the embedded window to stop changing size.
            child = waiting.settled(lambda: editor_child(display, window), 30,
                                    same=lambda a, b: a is not None and a == b)
            if child is None:
                return [f"{label}: jalv's window holds no plug-in window"]
            _, cx, cy, cw, ch = child
            if abs(cw / ch - DESIGN_W / DESIGN_H) > 1.5 / ch or abs(cw - 1054) > 1:
                problems.append(f"{label}: the plug-in window is {cw}x{ch}, expected 1054x778 at the design ratio")
            editor = EmbeddedEditor((cx, cy), cw)
            image = display.screenshot_when(window, os.path.join(artefacts, f"{label}-window.png"),
                                            lambda shot: not panel_problems(editor, shot, label), timeout=20)
            problems += panel_problems(editor, image, label)

            # A kick every half second into the plug-in's MIDI input: the open window's scope
            # shows what the host's audio thread renders.
            with jack.note_loop(f"{label}-notes", f"{label}:in") as connected:
                if not connected:
                    problems.append(f"{label}: jalv's plug-in has no MIDI input port in JACK")
                else:
                    box = editor.window_box(SCOPE)
                    playing = display.screenshot_when(
                        window, os.path.join(artefacts, f"{label}-playing.png"),
                        lambda shot: image.mean_difference(shot, box) >= 2.0)
                    if image.mean_difference(playing, box) < 2.0:
                        problems.append(f"{label}: the scope stayed still while notes played")
                # Closed while the notes still play.
                closed = time.monotonic()
                requests = close_until_ended(display, window, host)
                log.write(f"[test] jalv ended {time.monotonic() - closed:.2f} s after the first of {requests} "
                          f"close request(s)\n".encode())
            if host.returncode != 0:
                problems.append(f"{label}: jalv ended with status {host.returncode} after its window was closed")
        except subprocess.TimeoutExpired:
            stacks = os.path.join(artefacts, f"{label}-stuck-threads.txt")
            dump_threads(host.pid, stacks)
            still = "still shows its window" if display.windows(f"^{TITLE}$", host.pid) else "has no window left"
            problems.append(f"{label}: jalv did not end within {CLOSE_WAIT_S} s of its window being closed; it "
                            f"{still} (its threads: {stacks})")
        finally:
            if host.poll() is None:
                host.kill()
                host.wait(timeout=10)
    return problems


def scenario_lv2_in_jalv(display, build, work, artefacts):
    lv2_path = os.path.join(build, "TalvenKickRumble_artefacts", "Release", "LV2")
    jack = JackServer(artefacts, display.env)
    try:
        home = os.path.join(work, "jalv-home")
        return (open_once(display, jack, lv2_path, home, artefacts, "jalv-first")
                + open_once(display, jack, lv2_path, home, artefacts, "jalv-reopened"))
    finally:
        jack.stop()
