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
from standalone_checks import differs, sample_problems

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




# -------------------------------------------------------------------------------------------------
def make_wav(path):
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", "-b", "16", path, "synth", "0.25", "sine", "900",
                    "fade", "q", "0", "0.25", "0.2"], check=True, capture_output=True, timeout=30)


def make_mp3(path):
    wav = path + ".source.wav"
    make_wav(wav)
    subprocess.run(["lame", "--quiet", "-b", "128", wav, path], check=True, capture_output=True, timeout=30)
    os.remove(wav)


def make_text(path):
    with open(path, "w") as f:
        f.write("kick ideas: longer tail, less click\n")


LAYERED = "Layered {}. Use LEVEL, PITCH, START and DECAY to fit it."
SAMPLE_DROPS = [
    # (file name, maker, lights the zone while over it, the message the drop shows: None for none,
    # the screen stays as it was)
    ("Deep Kick.wav", make_wav, True, LAYERED.format("Deep Kick.wav")),
    ("Top Click.mp3", make_mp3, True, LAYERED.format("Top Click.mp3")),
    ("notes.txt", make_text, False, None),          # not offered as a sample: the drop is ignored
    ("notes.wav", make_text, True, REFUSED_MESSAGE),  # offered by its name, refused once read
]
# The window and the panel drawn without a display come out of the same renderer: at scale 1 they
# agree pixel for pixel, so one changed character (a lost full stop) shows as a few pixels.
PIXEL_TOLERANCE = 24


def differing_pixels(a, a_origin, b, b_origin, box):
    """How many pixels of design rectangle `box` differ between two images at scale 1, each
    with the panel's corner at its origin."""
    x0, y0, w, h = box
    count = 0
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            p, q = a.pixel(a_origin[0] + x, a_origin[1] + y), b.pixel(b_origin[0] + x, b_origin[1] + y)
            if max(abs(i - j) for i, j in zip(p, q)) > PIXEL_TOLERANCE:
                count += 1
    return count


def reference_panel(ctx, name, message, sample=None):
    """The panel as it draws itself without a display, at scale 1, with `message` in its status
    line and, when given, `sample` layered through its sample zone: what the window must show."""
    out = os.path.join(ctx.work, f"reference-{name}")
    args = ["--out-dir", out, "--status", message] + (["--sample", sample] if sample else [])
    subprocess.run([os.path.join(os.path.dirname(ctx.tool), "panel-render")] + args, check=True,
                   capture_output=True, timeout=60, env=dict(os.environ, HOME=os.path.join(ctx.work, "reference-home")))
    return xsession.Image.load(os.path.join(out, "panel@1x.png"), ctx.display.env)


def unchanged_for(app, before, box, seconds):
    """For a change that must not come: the first shot within `seconds` that differs from
    `before` in design rectangle `box`, or the last one taken."""
    shots = []

    def changed():
        shots[:] = [app.display.screenshot(app.window, os.path.join(app.artefacts, f"{app.label}-unchanged.png"))]
        return differing_pixels(before, app.editor_origin(), shots[0], app.editor_origin(), box)

    waiting.until(changed, seconds, interval=0.25, expected_to_run_out=True)
    return shots[0]


def drag_file_in(ctx, app, path, lights, report):
    """Drags `path` from a source window beside the app onto the sample zone with real pointer
    motion and lets go there; returns the shots before and while over the zone and the source's
    events."""
    display = ctx.display
    box = beside(app)
    source = xdnd.Helper("source", display.env, report, box, [path])
    try:
        waiting.until(lambda: source.last("ready") or source.ended(), 20, fail="the drag source did not map its window")
        before = app.shot("before-drag")
        start, zone = centre(box), app.screen_point(SAMPLE_ZONE_CENTRE)
        xdotool(display, "mousemove", "--sync", *start)
        xdotool(display, "mousedown", 1)
        waiting.until(lambda: source.last("pressed"), 10, fail="the drag source saw no press")
        move_through(display, start, zone, 16)

        # The app asks for the file list once the drag is over it and looks at the files from
        # the next position on.
        def answered_after_list():
            events = [e["event"] for e in source.events()]
            return "served" in events and "status" in events[events.index("served"):]

        hold_until(display, zone, answered_after_list, 30)
        if lights:
            over = app.shot_when("over-zone", differs(before, app, SAMPLE_ZONE), timeout=10)
        else:
            over = unchanged_for(app, before, SAMPLE_ZONE, 3)
        xdotool(display, "mouseup", 1)
        # Off the zone, so that its help text does not take the status line from the message.
        xdotool(display, "mousemove", "--sync", *app.screen_point(NEUTRAL))
        waiting.until(source.ended, 30)
        return before, over, source.events()
    finally:
        source.stop()


def at_scale_one(ctx, app):
    """Moves the app's window to the corner and sizes it so the panel is drawn at scale 1, where
    the screen can be compared with the panel drawn without a display."""
    display = ctx.display
    display.move(app.window, 0, 0)
    display.resize(app.window, DESIGN_W + 2 * BORDER, DESIGN_H + 2 * BORDER + TITLE_BAR)
    display.wait_for_geometry(app.window, lambda g: g[2] == DESIGN_W + 2 * BORDER)
    app.wait_until_drawn()
    return app.editor_box()[2:] == (DESIGN_W, DESIGN_H)


def drop_problems(what, app, name, message, before, after, reference):
    """The zone and the status line after a drop: as the panel draws the same load (a layer), the
    message with the zone as it was (a refusal), or nothing changed at all (an ignored drop)."""
    zone_expected = reference if message and message.startswith("Layered") else None
    status_expected = reference if message else None
    origin = app.editor_origin()
    problems = []
    for box, expected, part in ((SAMPLE_ZONE, zone_expected, "sample zone"), (STATUS_LINE, status_expected, "status line")):
        if expected is None:
            n = differing_pixels(before, origin, after, origin, box)
            if n:
                problems.append(f"{what}: the {part} changed ({n} pixels)")
        else:
            n = differing_pixels(expected, (0, 0), after, origin, box)
            if n:
                problems.append(f"{what}: the {part} differs in {n} pixels from the panel drawn after loading "
                                f"{name} with the message {message!r}")
    return problems


def scenario_drop_files_on_sample_zone(ctx, keep):
    """A WAV and an MP3 dragged onto the sample zone are layered and say so; a text file is
    ignored; a text file named like a WAV is refused with the message that names the readable
    formats. Each screen is compared with the panel drawn without a display, and the last good
    layer is what the app saves."""
    label = "sample-drops"
    home = os.path.join(ctx.work, label)
    app = ctx.start(label, home=home)
    if not at_scale_one(ctx, app):
        return [f"{label}: the editor is {app.editor_box()[2:]}, not at scale 1"]
    problems = []
    layered = None
    for name, make, lights, message in SAMPLE_DROPS:
        what = f"{label} {name}"
        path = os.path.join(ctx.work, name)
        make(path)
        loads = bool(message) and message.startswith("Layered")
        reference = reference_panel(ctx, name, message, path if loads else None) if message else None
        before, over, events = drag_file_in(ctx, app, path, lights,
                                            os.path.join(ctx.artefacts, f"{label}-{name}-source.jsonl"))
        if bool(differing_pixels(before, app.editor_origin(), over, app.editor_origin(), SAMPLE_ZONE)) != lights:
            problems.append(f"{what}: the zone {'did not light' if lights else 'lit'} while the file was over it")
        if not any(e["event"] == "finished" for e in events):
            problems.append(f"{what}: the drop was not taken to its end (see {label}-{name}-source.jsonl)")
        # Let go over the zone, the pointer shows the zone's help for a moment on its way to the
        # status strip: what counts is what the screen comes to.
        after = app.shot_when(f"{name}-dropped",
                              lambda shot: not drop_problems(what, app, name, message, before, shot, reference))
        problems += drop_problems(what, app, name, message, before, after, reference)
        if loads:
            with open(path, "rb") as f:
                layered = (os.path.splitext(name)[0], f.read())
    if not app.alive():
        return problems + [f"{label}: the app ended"]
    app.quit()
    problems += sample_problems(home, label, layered[1])
    try:
        saved_name = app_state.saved_state(home)["sampleName"]
        if saved_name != layered[0]:
            problems.append(f"{label}: the saved layer is named {saved_name!r}, expected {layered[0]!r}")
    except (OSError, ValueError) as e:
        problems.append(f"{label}: no readable saved state ({e})")
    return problems


SCENARIOS = [scenario_drag_tiles_out, scenario_drop_files_on_sample_zone]
