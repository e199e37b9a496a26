"""The LV2 editor in jalv when the host's window takes another shape than the panel's: the
window is resized from outside (as a user drags jalv's window edge) and the whole panel must stay
visible in it, at the largest scale that fits, centred, with the rest in the panel's colour."""

import os
import subprocess

import waiting
import xsession
from lv2_ui_checks import TITLE, URI, JackServer, close_until_ended, editor_child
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


def fitted_problems(display, window, size, artefacts, label):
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
        problems.append(f"{label}: the plug-in window is {cw}x{ch} in a {size[0]}x{size[1]} host window")
    view = FittedPanel((cx, cy), size[0], size[1])

    def seen_problems(image):
        return panel_problems(view, image, label) + panel_problems(view, image, label, EDGE_PROBES)

    image = display.screenshot_when(window, os.path.join(artefacts, f"{label}.png"), lambda i: not seen_problems(i))
    problems += seen_problems(image)
    ox, oy = view.editor_origin()
    band = (1, size[1] // 2) if ox - cx >= 3 else (size[0] // 2, 1) if oy - cy >= 3 else None
    if band is not None:
        seen = image.pixel(cx + band[0], cy + band[1])
        if xsession.colour_distance(seen, xsession.hex_colour(BAND_COLOUR)) > 12:
            problems.append(f"{label}: beside the panel at window pixel {band} is #{bytes(seen).hex()}, "
                            f"expected the panel's #{BAND_COLOUR}")
    return problems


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
                close_until_ended(display, window, host)
            finally:
                if host.poll() is None:
                    host.kill()
                    host.wait(timeout=10)
    finally:
        jack.stop()
    return problems
