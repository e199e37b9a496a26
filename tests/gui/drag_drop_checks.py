"""Drag and drop with the X drag-and-drop protocol (XDND), driven by real pointer motion: the
standalone app's drag tiles dropped onto a small target window that reads the file as a DAW
would, and files dragged from a small source window onto the sample zone. The two ends are in
xdnd.py; the pointer is moved here, with xdotool.

Each scenario returns a list of problems (empty: passed)."""

import os
import re
import struct
import subprocess

import app_state
import waiting
import xdnd
import xsession
from standalone_app import BORDER, DESIGN_H, DESIGN_W, NEUTRAL, SAMPLE_ZONE, SAMPLE_ZONE_CENTRE, STATUS_LINE, TITLE_BAR
from standalone_checks import differs, matches, sample_problems

# The tile row at the panel's bottom: five tiles of equal width with a gap after each.
TILE_ROW_X, TILE_ROW_Y, TILE_ROW_W, TILE_ROW_H, TILE_GAP, TILE_COUNT = 16, 830, 1216, 58, 8, 5
TILES = [
    # (label, place in the row, extension, frames a WAV must hold (None: any))
    ("DRAG KICK", 0, ".wav", None),
    ("DRAG LOOP", 1, ".wav", 16 * 60 * 48000 // 128),     # four bars at the app's 128 BPM
    ("DRAG MIDI", 4, ".mid", None),
]
HELPER_SIZE = (360, 240)
REFUSED_MESSAGE = "That file isn't an audio file Talven Kick Rumble can read (try WAV, AIFF, FLAC or MP3)."


def tile_centre(index):
    w = (TILE_ROW_W - TILE_GAP * TILE_COUNT) // TILE_COUNT
    return TILE_ROW_X + index * (w + TILE_GAP) + w // 2, TILE_ROW_Y + TILE_ROW_H // 2


def xdotool(display, *args):
    xsession.run(["xdotool"] + [str(a) for a in args], display.env)


def move_through(display, start, end, steps):
    for i in range(1, steps + 1):
        xdotool(display, "mousemove", "--sync", start[0] + (end[0] - start[0]) * i // steps,
                start[1] + (end[1] - start[1]) * i // steps)


def hold_until(display, point, seen, timeout):
    """Keeps the held pointer moving by a pixel at `point` until seen() holds: a drag source sends
    its position, and a target answers, only when the pointer moves."""
    side = [0]

    def nudge():
        side[0] ^= 1
        xdotool(display, "mousemove", "--sync", point[0] + side[0], point[1])
        return seen()

    return waiting.until(nudge, timeout)


def beside(app):
    """A helper window's place on the screen: right of the app's window, clear of it."""
    x, y, w, _ = app.geometry()
    return x + w + 40, y + 40, HELPER_SIZE[0], HELPER_SIZE[1]


def centre(box):
    return box[0] + box[2] // 2, box[1] + box[3] // 2


# -- what a complete file looks like --------------------------------------------------------------
def wav_problems(data, frames=None):
    """RIFF WAVE, 48 kHz stereo 24-bit PCM, every chunk inside the file, a whole number of frames."""
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return ["not a RIFF WAVE file"]
    if struct.unpack_from("<I", data, 4)[0] != len(data) - 8:
        return [f"the RIFF size says {struct.unpack_from('<I', data, 4)[0] + 8} bytes, the file has {len(data)}"]
    chunks, pos = {}, 12
    while pos + 8 <= len(data):
        ident, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if pos + 8 + size > len(data):
            return [f"chunk {ident!r} runs {pos + 8 + size - len(data)} bytes past the end"]
        chunks[ident] = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    if b"fmt " not in chunks or b"data" not in chunks:
        return [f"no fmt or data chunk (chunks: {sorted(chunks)})"]
    _, channels, rate, _, align, bits = struct.unpack_from("<HHIIHH", chunks[b"fmt "])
    problems = []
    if (channels, rate, bits, align) != (2, 48000, 24, 6):
        problems.append(f"{channels} channels at {rate} Hz, {bits} bits, expected 2 at 48000 Hz, 24 bits")
    audio = chunks[b"data"]
    if not audio or len(audio) % 6:
        problems.append(f"{len(audio)} bytes of audio is not a whole number of frames")
    elif frames is not None and len(audio) // 6 != frames:
        problems.append(f"{len(audio) // 6} frames, expected {frames}")
    elif not audio.strip(b"\0"):
        problems.append("the audio is silent")
    return problems


def midi_problems(data, frames=None):
    """A Standard MIDI File of format 1 with one track at 960 ticks a quarter, ending its track."""
    if len(data) < 14 or data[:4] != b"MThd" or struct.unpack_from(">I", data, 4)[0] != 6:
        return ["not a Standard MIDI File"]
    form, tracks, division = struct.unpack_from(">HHH", data, 8)
    if (form, tracks, division) != (1, 1, 960):
        return [f"format {form}, {tracks} tracks, {division} ticks a quarter; expected 1, 1, 960"]
    if data[14:18] != b"MTrk" or struct.unpack_from(">I", data, 18)[0] != len(data) - 22:
        return ["the track's length does not reach the end of the file"]
    if not data.endswith(b"\xff\x2f\x00"):
        return ["the track has no end-of-track event"]
    if b"\x90\x24" not in data:
        return ["the track plays no note 36"]
    return []


# What RFC 3986 allows in a URI: anything else (a space, a bare "%") must be escaped as %XX, or a
# receiver that decodes the list strictly refuses the drop or opens another file.
URI_CHARACTERS = re.compile(r"^(?:[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=]|%[0-9A-Fa-f]{2})*$")


def uri_problems(uri):
    if not uri.startswith("file:///"):
        return [f"{uri!r} is not a local file URI"]
    if not URI_CHARACTERS.match(uri):
        return [f"{uri!r} holds characters a URI must escape"]
    return []


def file_problems(ext, data, frames):
    return (wav_problems if ext == ".wav" else midi_problems)(data, frames)


# -------------------------------------------------------------------------------------------------
def drag_tile_out(ctx, app, index, report):
    """Presses on a tile, drags it past its 5-pixel threshold and on to a drop target beside the
    window, lets go there; returns the target's report of what it received (or None)."""
    display = ctx.display
    box = beside(app)
    target = xdnd.Helper("target", display.env, report, box)
    try:
        waiting.until(lambda: target.last("ready") or target.ended(), 20, fail="the drop target did not map its window")
        start = app.screen_point(tile_centre(index))
        xdotool(display, "mousemove", "--sync", *start)
        xdotool(display, "mousedown", 1)
        move_through(display, start, (start[0] + 12, start[1] - 4), 3)
        move_through(display, (start[0] + 12, start[1] - 4), centre(box), 12)
        # The tile makes its file (a loop takes a while to render) before the drag begins.
        answered = hold_until(display, centre(box), lambda: target.last("position"), 60)
        xdotool(display, "mouseup", 1)
        if not answered:
            return None
        waiting.until(target.ended, 30)
        return target.last("received")
    finally:
        target.stop()


def scenario_drag_tiles_out(ctx, keep):
    """Each tile dragged onto a drop target: the target receives one file, complete at the moment
    of the drop and the same, byte for byte, as a click on the tile saves."""
    label = "drag-tiles"
    home = os.path.join(ctx.work, label)
    app = ctx.start(label, home=home)
    problems = []
    for name, index, ext, frames in TILES:
        what = f"{label} {name}"
        received = drag_tile_out(ctx, app, index, os.path.join(ctx.artefacts, f"{label}-{index}-target.jsonl"))
        app.shot(f"{index}-dragged")
        if received is None:
            problems.append(f"{what}: the drop target got no drop (see {label}-{index}-target.jsonl)")
            continue
        files = received["files"]
        problems += [f"{what}: the drop's file list: {p}" for u in received["uris"] for p in uri_problems(u)]
        if len(files) != 1 or not files[0]["path"].endswith(ext) or "error" in files[0]:
            problems.append(f"{what}: the target received {received['uris']}, expected one {ext} file")
            continue
        dropped = files[0]["path"]
        with open(dropped, "rb") as f:
            data = f.read()
        if len(data) != files[0]["size"]:
            problems.append(f"{what}: the file had {files[0]['size']} bytes at the drop and {len(data)} now")
        problems += [f"{what}: the dropped file: {p}" for p in file_problems(ext, data, frames)]

        folder = os.path.dirname(dropped)
        known = set(os.listdir(folder))
        app.click(tile_centre(index))
        fresh = waiting.until(lambda: [f for f in os.listdir(folder) if f not in known and f.endswith(ext)], 60)
        if not fresh:
            problems.append(f"{what}: a click on the tile saved no new {ext} file in {folder}")
            continue
        clicked = waiting.file_written(os.path.join(folder, fresh[0]), 30,
                                       complete=lambda d: not file_problems(ext, d, frames))
        if clicked is None:
            problems.append(f"{what}: the file a click saved ({fresh[0]}) never became complete")
        elif clicked != data:
            problems.append(f"{what}: the dropped {os.path.basename(dropped)} ({len(data)} bytes) differs from "
                            f"the clicked {fresh[0]} ({len(clicked)} bytes)")
    if not app.alive():
        return problems + [f"{label}: the app ended"]
    app.quit()
    return problems


SCENARIOS = [scenario_drag_tiles_out]
