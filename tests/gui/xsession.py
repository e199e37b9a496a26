"""A private X display (Xvfb) and the few things the window tests do on it: find windows, send
real pointer and keyboard events (xdotool, through the XTEST extension), take screenshots
(ImageMagick) and read their pixels. Every wait has a deadline."""

import os
import re
import subprocess

import waiting

CONVERT = "/usr/bin/convert"     # by full path: the first `convert` on PATH may be another program
IMPORT = "/usr/bin/import"



def windows_listed(out):
    """(id, x, y, w, h) of every window xwininfo's output lists, positions relative to the parent."""
    found = []
    for m in re.finditer(r"^\s*(0x[0-9a-f]+) .*?\s(\d+)x(\d+)([+-]-?\d+)([+-]-?\d+)\s", out, re.M):
        ident, w, h, x, y = m.groups()
        found.append((int(ident, 16), int(x.lstrip("+")), int(y.lstrip("+")), int(w), int(h)))
    return found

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
        number = [b""]
        os.set_blocking(read_fd, False)

        def announced():
            try:
                number[0] += os.read(read_fd, 16)
            except BlockingIOError:
                pass
            return number[0].endswith(b"\n") or self.server.poll() is not None

        waiting.until(announced, 30)
        os.close(read_fd)
        if not number[0].endswith(b"\n"):
            raise XError("Xvfb did not start (see xvfb.log)")
        number = number[0]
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
        found = []

        def mapped_or_ended():
            found[:] = self.windows(name, pid)
            return found or (process is not None and process.poll() is not None)

        waiting.until(mapped_or_ended, timeout)
        if found:
            return found[0]
        if process is not None and process.poll() is not None:
            raise XError(f"the process ended ({process.returncode}) before its window {name!r} appeared")
        raise XError(f"no window {name!r} appeared within {timeout} s")

    def wait_for_no_window(self, name, pid=None, timeout=10):
        """Waits until no window of that name (and process) is mapped; returns whether none is."""
        return bool(waiting.until(lambda: not self.windows(name, pid), timeout))

    def geometry(self, window):
        out = run(["xdotool", "getwindowgeometry", "--shell", str(window)], self.env).stdout.decode()
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def wait_for_new_window(self, known, timeout=10):
        """The first top-level window (id, x, y, w, h) that is not in `known`, such as a popup
        menu, which has no name to search by."""
        fresh = waiting.until(lambda: [c for c in self.children() if c[0] not in known and c[3] > 1 and c[4] > 1],
                              timeout)
        if not fresh:
            raise XError(f"no new window appeared within {timeout} s")
        return fresh[0]

    def wait_for_geometry(self, window, accept, timeout=10):
        """Polls until accept((x, y, w, h)) holds; returns the last geometry either way."""
        seen = []

        def accepted():
            seen[:] = [self.geometry(window)]
            return accept(seen[0])

        waiting.until(accepted, timeout)
        return seen[0]

    def settled_geometry(self, window, timeout=10):
        """The window's geometry once two reads 0.2 s apart agree: a window being resized by its
        program (to keep its aspect ratio, its limits) has come to rest."""
        return waiting.settled(lambda: self.geometry(window), timeout)

    def children(self, window="root"):
        """(id, x, y, w, h) of every window below `window` ("root": every top-level window),
        from xwininfo's tree."""
        where = ["-root"] if window == "root" else ["-id", str(window)]
        return windows_listed(run(["xwininfo", "-tree"] + where, self.env).stdout.decode())

    def direct_children(self, window):
        """(id, x, y, w, h) of the windows directly below `window`."""
        return windows_listed(run(["xwininfo", "-children", "-id", str(window)], self.env).stdout.decode())

    # -- input -----------------------------------------------------------------------------------
    def click(self, x, y, button=1):
        # Arrive from a pixel away, so the window under the pointer always sees it move in, even
        # when the pointer was left on this very spot (the same button of the previous window).
        run(["xdotool", "mousemove", "--sync", str(x + 1), str(y + 1)], self.env)
        # --sync: the move has reached the server; the program reads the motion, the press and the
        # release in that order from its event queue however busy it is.
        run(["xdotool", "mousemove", "--sync", str(x), str(y)], self.env)
        run(["xdotool", "click", str(button)], self.env)

    def drag(self, start, end, steps=12, arrived=None, timeout=10):
        """Presses at `start`, moves to `end` in `steps` real motions and releases there; with
        `arrived`, the button is held until arrived() says the program has followed the pointer
        (a window resized, a drop target answering)."""
        run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1])], self.env)
        run(["xdotool", "mousedown", "1"], self.env)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            run(["xdotool", "mousemove", "--sync", str(x), str(y)], self.env)
        if arrived is not None:
            waiting.until(arrived, timeout)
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

    def screenshot_when(self, window, path, accept, timeout=30.0):
        """A screenshot once accept(image) holds, or the last one taken by the deadline: on a
        busy machine a program may take a while to act on an event and repaint."""
        shots = []

        def accepted():
            shots[:] = [self.screenshot(window, path)]
            return accept(shots[0])

        waiting.until(accepted, timeout, interval=0.25)
        return shots[0]

    def drawn(self, window, path, timeout=10.0):
        """A screenshot of a window once it shows more than one colour and two shots in a row
        agree: a menu or dialog that has been painted and stopped repainting."""
        return waiting.settled(lambda: self.screenshot(window, path), timeout,
                               same=lambda a, b: a.pixels == b.pixels and not a.uniform())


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

    def uniform(self):
        return self.pixels[:3] * (len(self.pixels) // 3) == self.pixels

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
