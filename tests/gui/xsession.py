"""A private X display (Xvfb) and the few things the window tests do on it: find windows, send
real pointer and keyboard events (xdotool, through the XTEST extension), take screenshots
(ImageMagick) and read their pixels. Every wait has a deadline."""

import os
import re
import subprocess
import time

CONVERT = "/usr/bin/convert"     # by full path: the first `convert` on PATH may be another program
IMPORT = "/usr/bin/import"


class XError(Exception):
    pass


def run(cmd, env, timeout=20, check=True):
    out = subprocess.run(cmd, env=env, capture_output=True, timeout=timeout)
    if check and out.returncode != 0:
        raise XError(f"{cmd[0]} failed ({out.returncode}): {out.stderr.decode(errors='replace').strip()}")
    return out


def stop(process, grace=10):
    """Asks a process we started to end, and makes it end when it does not within `grace` s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=10)


class Display:
    """Xvfb on a free display number, for as long as the `with` block runs."""

    def __init__(self, work, width=2600, height=1950):
        self.work, self.size = work, (width, height)
        self.server = None
        self.env = None

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        log = open(os.path.join(self.work, "xvfb.log"), "wb")
        # -displayfd: the server picks a free number and writes it to the pipe once it is ready.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=log, stderr=subprocess.STDOUT)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 30
        os.set_blocking(read_fd, False)
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.server.poll() is not None:
                raise XError("Xvfb did not start (see xvfb.log)")
            try:
                chunk = os.read(read_fd, 16)
                number += chunk
            except BlockingIOError:
                time.sleep(0.05)
        os.close(read_fd)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip())
        return self

    def __exit__(self, *exc):
        stop(self.server)

    # -- windows ---------------------------------------------------------------------------------
    def windows(self, name=None, pid=None):
        cmd = ["xdotool", "search", "--all", "--onlyvisible"]     # --all: every condition must hold
        if pid is not None:
            cmd += ["--pid", str(pid)]
        cmd += ["--name", name if name is not None else "."]
        out = run(cmd, self.env, check=False)
        return [int(w) for w in out.stdout.split()]

    def wait_for_window(self, name, pid=None, timeout=30, process=None):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows(name, pid)
            if found:
                return found[0]
            if process is not None and process.poll() is not None:
                raise XError(f"the process ended ({process.returncode}) before its window {name!r} appeared")
            time.sleep(0.2)
        raise XError(f"no window {name!r} appeared within {timeout} s")

    def geometry(self, window):
        out = run(["xdotool", "getwindowgeometry", "--shell", str(window)], self.env).stdout.decode()
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def wait_for_new_window(self, known, timeout=10):
        """The first top-level window (id, x, y, w, h) that is not in `known`, such as a popup
        menu, which has no name to search by."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            fresh = [c for c in self.children() if c[0] not in known and c[3] > 1 and c[4] > 1]
            if fresh:
                return fresh[0]
            time.sleep(0.1)
        raise XError(f"no new window appeared within {timeout} s")

    def wait_for_geometry(self, window, accept, timeout=10):
        """Polls until accept((x, y, w, h)) holds; returns the last geometry either way."""
        deadline = time.monotonic() + timeout
        g = self.geometry(window)
        while not accept(g) and time.monotonic() < deadline:
            time.sleep(0.1)
            g = self.geometry(window)
        return g

    def children(self, window="root"):
        """(id, x, y, w, h) of every window below `window` ("root": every top-level window),
        from xwininfo's tree."""
        where = ["-root"] if window == "root" else ["-id", str(window)]
        out = run(["xwininfo", "-tree"] + where, self.env).stdout.decode()
        found = []
        for m in re.finditer(r"^\s*(0x[0-9a-f]+) .*?\s(\d+)x(\d+)([+-]-?\d+)([+-]-?\d+)\s", out, re.M):
            ident, w, h, x, y = m.groups()
            found.append((int(ident, 16), int(x.lstrip("+")), int(y.lstrip("+")), int(w), int(h)))
        return found

    # -- input -----------------------------------------------------------------------------------
    def click(self, x, y, button=1):
        # Arrive from a pixel away, so the window under the pointer always sees it move in, even
        # when the pointer was left on this very spot (the same button of the previous window).
        run(["xdotool", "mousemove", "--sync", str(x + 1), str(y + 1)], self.env)
        run(["xdotool", "mousemove", "--sync", str(x), str(y)], self.env)
        time.sleep(0.05)
        run(["xdotool", "click", str(button)], self.env)

    def drag(self, start, end, steps=12):
        run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1])], self.env)
        run(["xdotool", "mousedown", "1"], self.env)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            run(["xdotool", "mousemove", str(x), str(y)], self.env)
            time.sleep(0.03)
        time.sleep(0.1)
        run(["xdotool", "mouseup", "1"], self.env)

    def key(self, *keys):
        run(["xdotool", "key", "--delay", "60"] + list(keys), self.env)

    def type_text(self, text):
        run(["xdotool", "type", "--delay", "40", text], self.env, timeout=60)

    def focus(self, window):
        run(["xdotool", "windowfocus", str(window)], self.env, check=False)

    def resize(self, window, w, h):
        run(["xdotool", "windowsize", str(window), str(w), str(h)], self.env)

    def move(self, window, x, y):
        run(["xdotool", "windowmove", str(window), str(x), str(y)], self.env)

    # -- screenshots -----------------------------------------------------------------------------
    def screenshot(self, window, path):
        run([IMPORT, "-window", str(window), path], self.env, timeout=30)
        return Image.load(path, self.env)

    def screenshot_when(self, window, path, accept, timeout=8.0):
        """A screenshot once accept(image) holds, or the last one taken by the deadline: on a
        busy machine a program may take a while to act on an event and repaint."""
        deadline = time.monotonic() + timeout
        while True:
            image = self.screenshot(window, path)
            if accept(image) or time.monotonic() > deadline:
                return image
            time.sleep(0.25)


class Image:
    """An RGB screenshot read through ImageMagick as a binary PPM."""

    def __init__(self, width, height, pixels, path):
        self.width, self.height, self.pixels, self.path = width, height, pixels, path

    @staticmethod
    def load(path, env):
        data = run([CONVERT, path, "-depth", "8", "ppm:-"], env, timeout=30).stdout
        fields, pos = [], 0
        while len(fields) < 4:                      # magic, width, height, maximum
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        if fields[0] != b"P6":
            raise XError(f"{path}: not a binary PPM after conversion")
        return Image(int(fields[1]), int(fields[2]), data[pos + 1:], path)

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise XError(f"{self.path}: point {x},{y} outside the {self.width}x{self.height} shot")
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def mean_difference(self, other, box):
        """Mean absolute channel difference of the two shots inside box (x, y, w, h)."""
        x0, y0, w, h = box
        total, count = 0, 0
        for y in range(y0, y0 + h, 2):
            for x in range(x0, x0 + w, 2):
                a, b = self.pixel(x, y), other.pixel(x, y)
                total += sum(abs(p - q) for p, q in zip(a, b))
                count += 3
        return total / max(count, 1)


def colour_distance(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def hex_colour(value):
    value = value.lstrip("#")
    return tuple(int(value[i:i + 2], 16) for i in (len(value) - 6, len(value) - 4, len(value) - 2))
