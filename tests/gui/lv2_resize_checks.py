"""The LV2 editor in jalv when the host's window takes another shape than the panel's: the
window is resized from outside (as a user drags jalv's window edge) and the whole panel must stay
visible in it, at the largest scale that fits, centred, with the rest in the panel's colour."""

import os
import subprocess
import time

import waiting
import xsession
from lv2_ui_checks import CLOSE_WAIT_S, TITLE, URI, JackServer, close_until_ended, dump_threads, editor_child
from standalone_app import DESIGN_H, DESIGN_W, panel_problems

# Each size at least as large as the one before: jalv's window never shrinks below what its
# plug-in asked for.
HOST_SIZES = [(1300, 779), (1300, 1100), (1700, 1150)]
# Design points near the panel's far edges and corners: (what, design x, (y0, y1), colour, tolerance).
EDGE_PROBES = [
    ("the orange line under the header at its right end", 1236, (62, 64), "ff6a13", 40),
    ("the status strip at its right end", 1234, (890, 912), "d2d5d9", 10),
    ("the status strip at its left end", 5, (890, 912), "d2d5d9", 10),
]
BAND_COLOUR = "d9dcdf"


class FittedPanel:
    """The panel as the editor shows it in a window of any size: scaled to fit, centred."""

    def __init__(self, origin, width, height):
        self.s = min(width / DESIGN_W, height / DESIGN_H)
        self.origin = (origin[0] + (width - DESIGN_W * self.s) / 2, origin[1] + (height - DESIGN_H * self.s) / 2)

    def scale(self):
        return self.s

    def editor_origin(self):
        return round(self.origin[0]), round(self.origin[1])


def plugin_window(display, window):
    """The plug-in's own X11 window: the innermost large window inside the host's (suil nests it
    in windows of its own, which take the host's size whatever the plug-in's window does)."""
    inner = None
    while True:
        found = [c for c in display.direct_children(inner[0] if inner else window) if c[3] > 100 and c[4] > 100]
        if not found:
            return inner
        inner = max(found, key=lambda c: c[3] * c[4])


def pin_size_hints(display, window):
    """Gives the window size hints that fix it at its current size, as JUCE publishes them for a
    moment whenever it resizes a window it does not consider resizable: a host that resizes the
    window then (suil clamps to the hints) leaves it at its old size."""
    from Xlib import display as xdisplay, Xutil   # Debian's python3-xlib
    d = xdisplay.Display(display.env["DISPLAY"])
    try:
        w = d.create_resource_object("window", window[0])
        w.set_wm_normal_hints(flags=Xutil.PMinSize | Xutil.PMaxSize, min_width=window[3], min_height=window[4],
                              max_width=window[3], max_height=window[4])
        d.sync()
    finally:
        d.close()


def fitted_problems(display, window, size, artefacts, label):
    # The host's resize meets the hints JUCE publishes while it resizes (see pin_size_hints):
    # the plug-in must take the host's area all the same.
    inner = plugin_window(display, window)
    if inner is not None:
        pin_size_hints(display, inner)
    display.resize(window, *size)
    geometry = display.wait_for_geometry(window, lambda g: (g[2], g[3]) == size, timeout=10)
    if (geometry[2], geometry[3]) != size:
        return [f"{label}: jalv's window did not take the size {size[0]}x{size[1]} (it is {geometry[2]}x{geometry[3]})"]
    # The plug-in's window follows the host's once the editor has laid itself out again.
    found = []

    def followed():
        found[:] = [editor_child(display, window)]
        return found[0] is not None and (found[0][3], found[0][4]) == size

    waiting.until(followed, 10)
    child = found[0]
    if child is None:
        return [f"{label}: jalv's window holds no plug-in window"]
    problems = []
    _, cx, cy, cw, ch = child
    if (cw, ch) != size:
        problems.append(f"{label}: the host's area is {cw}x{ch} in a {size[0]}x{size[1]} host window")
    own = []

    def own_window_followed():
        own[:] = [plugin_window(display, window)]
        return own[0] is not None and (own[0][3], own[0][4]) == size

    if not waiting.until(own_window_followed, 10):
        got = f"{own[0][3]}x{own[0][4]}" if own and own[0] else "missing"
        problems.append(f"{label}: the plug-in's own window is {got} in a {size[0]}x{size[1]} host window")
    view = FittedPanel((cx, cy), size[0], size[1])

    def seen_problems(image):
        return panel_problems(view, image, label) + panel_problems(view, image, label, EDGE_PROBES)

    image = display.screenshot_when(window, os.path.join(artefacts, f"{label}.png"), lambda i: not seen_problems(i))
    problems += seen_problems(image)
    if problems:
        # Which window took which size, for the failure's reader.
        tree = subprocess.run(["xwininfo", "-tree", "-id", str(window)], env=display.env, capture_output=True, text=True)
        with open(os.path.join(artefacts, f"{label}-windows.txt"), "w") as f:
            f.write(tree.stdout + tree.stderr)
    ox, oy = view.editor_origin()
    band = (1, size[1] // 2) if ox - cx >= 3 else (size[0] // 2, 1) if oy - cy >= 3 else None
    if band is not None:
        seen = image.pixel(cx + band[0], cy + band[1])
        if xsession.colour_distance(seen, xsession.hex_colour(BAND_COLOUR)) > 12:
            problems.append(f"{label}: beside the panel at window pixel {band} is #{bytes(seen).hex()}, "
                            f"expected the panel's #{BAND_COLOUR}")
    return problems


def end_jalv(display, window, host, artefacts, log, problems):
    """Closes jalv's window as a user does. Closing is not what this scenario checks, and on busy
    cores jalv's GTK main loop now and then lets every close request pass for half a minute (it
    idles in poll with its window up): then jalv is ended with SIGTERM, which it also handles by
    closing the plug-in's window and instance. A jalv whose window is gone but which does not end
    is a plug-in that holds its host up on the way out, and fails."""
    closed = time.monotonic()
    try:
        requests = close_until_ended(display, window, host)
        log.write(f"[test] jalv ended {time.monotonic() - closed:.2f} s after the first of {requests} "
                  f"close request(s)\n".encode())
        return
    except subprocess.TimeoutExpired:
        pass
    if display.windows(f"^{TITLE}$", host.pid):
        log.write(f"[test] jalv let its window's close requests pass for {CLOSE_WAIT_S} s; ending it with SIGTERM\n".encode())
        host.terminate()
        try:
            host.wait(timeout=CLOSE_WAIT_S)
            return
        except subprocess.TimeoutExpired:
            pass
    stacks = os.path.join(artefacts, "jalv-resized-stuck-threads.txt")
    dump_threads(host.pid, stacks)
    problems.append(f"jalv-resized: jalv did not end after its window was closed (its threads: {stacks})")


def scenario_lv2_resized(display, build, work, artefacts):
    lv2_path = os.path.join(build, "TalvenKickRumble_artefacts", "Release", "LV2")
    jack = JackServer(artefacts, display.env)
    home = os.path.join(work, "jalv-resized-home")
    os.makedirs(home, exist_ok=True)
    env = dict(jack.env, DISPLAY=display.env["DISPLAY"], LV2_PATH=lv2_path, HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    problems = []
    try:
        with open(os.path.join(artefacts, "jalv-resized.log"), "wb") as log:
            host = subprocess.Popen(["jalv.gtk3", "-n", "jalv-resized", URI], env=env, stdin=subprocess.PIPE,
                                    stdout=log, stderr=subprocess.STDOUT)
            try:
                window = display.wait_for_window(f"^{TITLE}$", pid=host.pid, timeout=40, process=host)
                display.move(window, 0, 0)      # a screenshot holds only what is on the screen
                for size in HOST_SIZES:
                    problems += fitted_problems(display, window, size, artefacts, f"jalv-resized-{size[0]}x{size[1]}")
                end_jalv(display, window, host, artefacts, log, problems)
            finally:
                if host.poll() is None:
                    host.kill()
                    host.wait(timeout=10)
    finally:
        jack.stop()
    return problems
