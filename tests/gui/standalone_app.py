"""One run of the standalone app on the test display, and the panel's design coordinates.

The window is JUCE's standalone window: a 4-pixel resizable border and a 26-pixel title bar
around the editor, which scales the 1240 x 916 panel to its own width."""

import math
import os
import signal
import subprocess
import waiting
import xsession

TITLE = "Talven Kick Rumble"
DESIGN_W, DESIGN_H = 1240, 916
BORDER, TITLE_BAR = 4, 26

# Centres of the controls the tests press, in design pixels.
PRESET_BUTTON = (348, 32)
SURPRISE_BUTTON = (563, 32)
HIT_BUTTON = (657, 32)
WORDS_BOX = (821, 32)
WORDS_FIELD = (696, 16, 250, 32)         # the words box's rectangle, WORDS_BOX its centre
NEUTRAL = (600, 902)                     # the status strip, where nothing takes a click
SAMPLE_ZONE_CENTRE = (1104, 319)
DRAG_LOOP_TILE = (376, 859)


def step_pad(index):
    return (26 + 49 * index + 22, 683)


# Regions and colours that say the real panel is showing (design pixels).
PRESET_NAME = (232, 16, 232, 32)
HIT_DISPLAY = (16, 74, 804, 170)
SCOPE = (828, 74, 396, 170)
STEP_PADS = (16, 640, 804, 86)
STATUS_LINE = (20, 892, 1200, 20)
SAMPLE_ZONE = (994, 290, 220, 58)
PANEL_PROBES = [
    # (what, design x, design rows y0..y1 of one colour, colour, tolerance)
    ("the orange line under the header", 620, (62, 64), "ff6a13", 40),
    ("the status strip", 600, (888, 892), "d2d5d9", 8),
    ("the Body section's title pill", 29, (262, 278), "141518", 30),
]
NOTICE_PROBE = (77, 13)                  # window pixel inside the no-audio-device notice
NOTICE_COLOUR = "f0a020"


def user_env(display, home):
    """A user of its own: home, settings, caches and documents all in the test's folder."""
    os.makedirs(home, exist_ok=True)
    return dict(display.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local", "share"))


class App:
    def __init__(self, display, binary, home, artefacts, label, extra_env=None):
        self.display, self.home, self.artefacts, self.label = display, home, artefacts, label
        self.shots = 0
        self.log = open(os.path.join(artefacts, f"{label}.log"), "wb")
        self.process = subprocess.Popen([binary], env=dict(user_env(display, home), **(extra_env or {})), stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.window = display.wait_for_window(f"^{TITLE}$", pid=self.process.pid, timeout=40, process=self.process)
        self.wait_until_drawn()

    @classmethod
    def attach(cls, display, window, home, artefacts, label):
        """An app someone else started, known by its window; it is waited for through /proc."""
        app = cls.__new__(cls)
        app.display, app.home, app.artefacts, app.label, app.shots = display, home, artefacts, label, 0
        app.window, app.process, app.log = window, None, None
        app.pid = int(xsession.run(["xdotool", "getwindowpid", str(window)], display.env).stdout)
        app.wait_until_drawn()
        return app

    def wait_until_drawn(self, timeout=30):
        """The window is mapped before its first paint, and the kick display is drawn on the
        panel's first timer ticks: waits until the window has stopped moving, a screenshot shows
        the panel and the kick display is the same in two shots in a row. Whatever the screen
        shows by the deadline, the scenario's own checks judge."""
        path = os.path.join(self.artefacts, f"{self.label}-00-drawn.png")

        def look():
            geometry = self.geometry()
            return geometry, self.display.screenshot(self.window, path)

        def same(a, b):
            return (a[0] == b[0] and self.shows_panel(b[1])
                    and a[1].mean_difference(b[1], self.window_box(HIT_DISPLAY)) == 0)

        waiting.settled(look, timeout, same=same)

    # -- geometry --------------------------------------------------------------------------------
    def geometry(self):
        return self.display.geometry(self.window)

    def editor_box(self):
        """(x, y, w, h) of the editor on the screen."""
        x, y, w, h = self.geometry()
        return x + BORDER, y + BORDER + TITLE_BAR, w - 2 * BORDER, h - 2 * BORDER - TITLE_BAR

    def scale(self):
        return self.editor_box()[2] / DESIGN_W

    def screen_point(self, design):
        x, y, _, _ = self.editor_box()
        s = self.scale()
        return round(x + design[0] * s), round(y + design[1] * s)

    def editor_origin(self):
        """The editor's top-left corner in window pixels."""
        return BORDER, BORDER + TITLE_BAR

    def window_point(self, design):
        """The design point in window pixels, as a screenshot of the window holds it."""
        s = self.scale()
        return int(BORDER + design[0] * s), int(BORDER + TITLE_BAR + design[1] * s)

    def window_box(self, design_box):
        s = self.scale()
        x, y, w, h = design_box
        return int(BORDER + x * s), int(BORDER + TITLE_BAR + y * s), max(1, int(w * s)), max(1, int(h * s))

    # -- input and output ------------------------------------------------------------------------
    def click(self, design, button=1):
        """A real click; what it does on the screen is for the caller to wait for."""
        self.display.click(*self.screen_point(design), button=button)

    def type_into(self, field, text):
        """Clicks the text box at design rectangle `field` and types, then presses Return once
        the box shows the typing. The window gets the input focus first, as a window manager
        gives it to the window clicked on."""
        self.display.focus(self.window)
        before = self.shot("before-typing")
        x, y, w, h = field
        self.click((x + w // 2, y + h // 2))
        self.display.type_text(text)
        self.shot_when("typed", lambda image: before.mean_difference(image, self.window_box(field)) >= 1.0)
        self.display.key("Return")

    def shot(self, name):
        return self.shot_when(name, lambda image: True)

    def shot_when(self, name, accept, timeout=8.0):
        self.shots += 1
        path = os.path.join(self.artefacts, f"{self.label}-{self.shots:02d}-{name}.png")
        return self.display.screenshot_when(self.window, path, accept, timeout)

    def shot_settled(self, name, accept, timeout=10.0):
        """A screenshot once accept(image) holds and the whole window is the same in two shots in
        a row: after a dialog closes, the part of the window it covered is repainted late."""
        self.shots += 1
        path = os.path.join(self.artefacts, f"{self.label}-{self.shots:02d}-{name}.png")
        return waiting.settled(lambda: self.display.screenshot(self.window, path), timeout,
                               same=lambda a, b: accept(b) and a.pixels == b.pixels)

    def shows_panel(self, image):
        """Whether a screenshot shows the panel drawn at the window's present size: a shot taken
        while the window was still being resized does not. A shot holds only the part of the
        window that is on the screen."""
        x, y, w, h = self.geometry()
        screen_w, screen_h = self.display.size
        on_screen = (min(x + w, screen_w) - max(x, 0), min(y + h, screen_h) - max(y, 0))
        if (image.width, image.height) != on_screen:
            return False
        try:
            return not panel_problems(self, image, self.label)
        except xsession.XError:
            return False

    def alive(self):
        if self.process is None:
            return os.path.exists(f"/proc/{self.pid}")
        return self.process.poll() is None

    def quit(self, timeout=60):
        """Closes the window with its own close button (the app saves its state), and waits.
        On two loaded cores a click can reach the window before it takes input: one more click
        halfway through the wait, as a user would click again."""
        x, y, w, _ = self.geometry()
        close = (x + w - BORDER - 15, y + BORDER + TITLE_BAR // 2)
        self.display.click(*close)
        waiting.until(lambda: not self.alive(), timeout / 2)
        if self.alive() and self.window in self.display.windows(pid=self.pid):
            self.display.click(*close)
        waiting.until(lambda: not self.alive(), timeout / 2)
        if self.alive():
            self.kill()
            raise xsession.XError(f"{self.label}: the app did not quit within {timeout} s of its close button")
        self.kill()

    def kill(self):
        if self.process is None:
            if self.alive():
                os.kill(self.pid, signal.SIGKILL)
            return
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)
        self.log.close()


class EmbeddedEditor:
    """The editor inside a host's window, at a known offset and width."""

    def __init__(self, origin, width):
        self.origin, self.width = origin, width

    def scale(self):
        return self.width / DESIGN_W

    def editor_origin(self):
        return self.origin

    def window_box(self, design_box):
        s = self.scale()
        x, y, w, h = design_box
        return int(self.origin[0] + x * s), int(self.origin[1] + y * s), max(1, int(w * s)), max(1, int(h * s))


def panel_problems(view, image, label, probes=None):
    """The probes (PANEL_PROBES unless given) that show the real panel is drawn at the view's scale."""
    problems = []
    s = view.scale()
    ox, oy = view.editor_origin()
    for what, design_x, (y0, y1), colour, tolerance in probes or PANEL_PROBES:
        # The first screen row that lies wholly inside the band; a band thinner than a pixel
        # row at this scale is not probed.
        row = math.ceil(y0 * s - 1e-6)
        if (row + 1) / s > y1:
            continue
        x, y = int(ox + design_x * s), oy + row
        seen = image.pixel(x, y)
        if xsession.colour_distance(seen, xsession.hex_colour(colour)) > tolerance:
            problems.append(f"{label}: {what} at window pixel {x},{y} is #{bytes(seen).hex()}, expected #{colour}")
    return problems
