"""The standalone app in a real X display, driven by real pointer and keyboard events and checked
from outside: screenshots probed at known points of the panel, and the state the app saved in
JUCE's settings file when its window was closed.

Each scenario returns a list of problems (empty: passed)."""

import json
import math
import os
import shutil
import subprocess
import struct
import wave
import xml.etree.ElementTree as ET

import app_state
import waiting
import xsession
from standalone_app import (App, TITLE, PRESET_NAME, user_env, SAMPLE_ZONE, SAMPLE_ZONE_CENTRE, DRAG_LOOP_TILE, HIT_BUTTON, HIT_DISPLAY, NEUTRAL, NOTICE_COLOUR, NOTICE_PROBE, PRESET_BUTTON,
                            STATUS_LINE, STEP_PADS, SURPRISE_BUTTON, WORDS_BOX, WORDS_FIELD, DESIGN_H, DESIGN_W, BORDER,
                            TITLE_BAR, panel_problems, step_pad)

WORDS = "short punchy 909"
MENU_PRESET = ("Warehouse Thump", 2)     # reached with Down, Down, Right, Down: Berlin's second kick
STEP = 1                                 # step 2: off in that preset
RATIO = DESIGN_W / DESIGN_H
OPTIONS_BUTTON = (38, 15)                # window pixels: JUCE's Options button in the title bar


class Context:
    def __init__(self, display, build, work, artefacts):
        self.display, self.work, self.artefacts = display, work, artefacts
        self.binary = os.path.join(build, "TalvenKickRumble_artefacts", "Release", "Standalone", "Talven Kick Rumble")
        self.tool = os.path.join(build, "host-reference")
        for path in (self.binary, self.tool):
            if not os.path.exists(path):
                raise xsession.XError(f"missing {path}: build the plug-in and the tools first")
        self.defaults = self.reference([])
        self.home = os.path.join(work, "home")   # one user across the sessions that follow each other
        self.started = []

    def reference(self, args):
        out = subprocess.run([self.tool, "sound"] + args, capture_output=True, text=True, timeout=60,
                             env=dict(os.environ, HOME=os.path.join(self.work, "reference-home")))
        if out.returncode != 0:
            raise xsession.XError(f"host-reference sound failed: {out.stderr.strip()}")
        return json.loads(out.stdout)

    def start(self, label, home=None, extra_env=None):
        app = App(self.display, self.binary, home or self.home, self.artefacts, label, extra_env)
        self.started.append(app)
        return app

    def close_leftovers(self):
        """Ends the apps a failed scenario left running, so the next one starts on a clear screen."""
        for app in self.started:
            app.kill()
        self.started = []


TRACK_PARAMS = ("key", "octave", "fine", "scale", "link", "track", "glide")


def words_over(previous, words, defaults):
    """The parameters after the words box on a sound `previous`: the words' sound replaces the
    sound, while the tuning, the sequencer and the pattern, which belong to the track, stay as
    they were unless the words name them (the reference starts from the defaults)."""
    expected = dict(words)
    for key, value in words.items():
        track = key in TRACK_PARAMS or key.startswith("seq_") or key.startswith("step")
        if track and value == defaults[key]:
            expected[key] = previous[key]
    return expected


def param_differences(saved, expected, tolerance=1e-3):
    return [f"{k}={saved.get(k)} (expected {v})" for k, v in expected.items()
            if saved.get(k) is None or abs(saved[k] - v) > tolerance * max(1.0, abs(v))]


def state_problems(home, label, preset_name, params):
    try:
        state = app_state.saved_state(home)
    except (OSError, ValueError, ET.ParseError) as e:
        return [f"{label}: no readable saved state ({e})"]
    problems = []
    if preset_name is not None and state["presetName"] != preset_name:
        problems.append(f"{label}: saved preset name {state['presetName']!r}, expected {preset_name!r}")
    diff = param_differences(state["params"], params)
    if diff:
        problems.append(f"{label}: saved parameters differ: {', '.join(diff[:8])}")
    return problems


def differs(before, app, box, minimum=1.0):
    return lambda image: before.mean_difference(image, app.window_box(box)) >= minimum


def matches(before, app, box, maximum=1.0):
    return lambda image: before.mean_difference(image, app.window_box(box)) <= maximum


def changed(before, after, app, box, label, what, minimum=1.0):
    d = before.mean_difference(after, app.window_box(box))
    return [] if d >= minimum else [f"{label}: {what} did not change on screen (mean difference {d:.2f})"]


def unchanged(before, after, app, box, label, what, maximum=1.0):
    d = before.mean_difference(after, app.window_box(box))
    return [] if d <= maximum else [f"{label}: {what} changed on screen (mean difference {d:.2f})"]


def editor_size_problems(app, label, expected_width=None):
    _, _, w, h = app.editor_box()
    problems = []
    if abs(w / h - RATIO) > 1.5 / h:
        problems.append(f"{label}: editor {w}x{h} is off the {RATIO:.4f} aspect ratio")
    if not (744 <= w <= 2480 and 549 <= h <= 1832):
        problems.append(f"{label}: editor {w}x{h} is outside the 744x549 .. 2480x1832 limits")
    if expected_width is not None and abs(w - expected_width) > 1:
        problems.append(f"{label}: editor is {w} wide, expected {expected_width}")
    return problems


# -------------------------------------------------------------------------------------------------
def scenario_first_start(ctx, keep):
    """A first start with no settings and no audio device: the real panel at 0.85 scale, the
    notice, HIT and SURPRISE ME."""
    label = "first-start"
    app = ctx.start(label)
    problems = []
    x, y, w, h = app.geometry()
    _, _, ew, eh = app.editor_box()
    if abs(ew - 1054) > 1 or abs(eh - 778) > 1:
        problems.append(f"{label}: the editor opened at {ew}x{eh}, expected 1054x778 (window {w}x{h})")
    problems += editor_size_problems(app, label)

    start = app.shot("start")
    problems += panel_problems(app, start, label)
    if xsession.colour_distance(start.pixel(*NOTICE_PROBE), xsession.hex_colour(NOTICE_COLOUR)) > 24:
        problems.append(f"{label}: no 'No audio device' notice in the title bar")

    app.click(HIT_BUTTON)
    # Without audio, HIT changes nothing but the status strip, which shows its help text.
    hit = app.shot_when("hit", differs(start, app, STATUS_LINE))
    if not app.alive():
        return problems + [f"{label}: the app ended after HIT"]
    problems += unchanged(start, hit, app, HIT_DISPLAY, label, "the kick display after HIT without audio")

    app.click(SURPRISE_BUTTON)
    surprise = app.shot_when("surprise-me", differs(hit, app, HIT_DISPLAY))
    problems += changed(hit, surprise, app, HIT_DISPLAY, label, "the kick display after SURPRISE ME")
    problems += changed(hit, surprise, app, STATUS_LINE, label, "the status line after SURPRISE ME")
    keep["surprise"] = surprise
    app.quit()

    try:
        state = app_state.saved_state(ctx.home)
        if state["presetName"] != "Surprise":
            problems.append(f"{label}: saved preset name {state['presetName']!r}, expected 'Surprise'")
        if len(param_differences(state["params"], ctx.defaults["params"])) < 3:
            problems.append(f"{label}: the saved sound is still the default one after SURPRISE ME")
        keep["surprise-params"] = state["params"]
    except (OSError, ValueError, ET.ParseError) as e:
        problems.append(f"{label}: no readable saved state ({e})")
    return problems


def scenario_preset_and_step(ctx, keep):
    """The next start restores the random kick; a factory kick from the preset menu (keyboard),
    then a step pad clicked on."""
    label = "preset-and-step"
    app = ctx.start(label)
    problems = []
    restored = app.shot("restored")
    problems += panel_problems(app, restored, label)
    if "surprise" in keep:
        problems += unchanged(keep["surprise"], restored, app, HIT_DISPLAY, label,
                              "the restored kick display (against the one before quitting)", maximum=2.0)
        problems += unchanged(keep["surprise"], restored, app, PRESET_NAME, label,
                              "the restored preset name (against the one before quitting)", maximum=2.0)

    known = {c[0] for c in ctx.display.children()}
    app.click(PRESET_BUTTON)
    menu = ctx.display.wait_for_new_window(known)
    ctx.display.key("Down", "Down", "Right")
    ctx.display.wait_for_new_window(known | {menu[0]})          # the submenu
    app.display.screenshot("root", os.path.join(app.artefacts, f"{label}-menu.png"))
    ctx.display.key("Down", "Return")
    preset = app.shot_when("preset-chosen", differs(restored, app, HIT_DISPLAY))
    problems += changed(restored, preset, app, HIT_DISPLAY, label, "the kick display after choosing a preset")

    app.click(step_pad(STEP))
    pads = app.shot_when("step-pad", differs(preset, app, STEP_PADS, minimum=0.2))
    problems += changed(preset, pads, app, STEP_PADS, label, "the step pads after a click", minimum=0.2)
    app.quit()

    name, index = MENU_PRESET
    expected = dict(ctx.reference(["--program", str(index)])["params"])
    expected[f"step{STEP + 1}"] = 1.0 if expected[f"step{STEP + 1}"] == 0.0 else 0.0
    keep["preset-params"] = expected
    return problems + state_problems(ctx.home, label, name, expected)


def words_box_focused(app, image):
    """Whether the words box shows the orange outline of a box that has the keyboard."""
    x, y, w, _ = app.window_box(WORDS_FIELD)
    orange = xsession.hex_colour("ff6a13")
    return any(xsession.colour_distance(image.pixel(x + w // 2, row), orange) <= 60 for row in range(y - 1, y + 3))


def scenario_words_then_undo(ctx, keep):
    """Words typed into the words box and Return make the words' kick; Ctrl+Z right after takes
    it back to the preset with its step and its name: Return (and Escape) give the keys back to
    the panel."""
    label = "words-undo"
    app = ctx.start(label)
    problems = []
    before = app.shot("restored")
    app.type_into(WORDS_FIELD, WORDS)
    # Return makes the kick and hands the keys back: the box loses its orange outline.
    words = app.shot_when("words", lambda image: differs(before, app, HIT_DISPLAY)(image) and not words_box_focused(app, image))
    problems += changed(before, words, app, HIT_DISPLAY, label, "the kick display after the words")
    problems += changed(before, words, app, PRESET_NAME, label, "the preset name after the words")
    if words_box_focused(app, words):
        problems.append(f"{label}: the words box kept the keyboard after Return")

    ctx.display.key("ctrl+z")
    undone = app.shot_when("undo", matches(before, app, HIT_DISPLAY, maximum=2.0))
    problems += unchanged(before, undone, app, HIT_DISPLAY, label, "the kick display after Ctrl+Z", maximum=2.0)
    problems += unchanged(before, undone, app, PRESET_NAME, label, "the preset name after Ctrl+Z", maximum=2.0)

    # Typing given up with Escape: the keys are the panel's again, Ctrl+Shift+Z redoes the words.
    app.click(WORDS_BOX)
    ctx.display.type_text("zz")
    app.shot_when("typing", lambda image: words_box_focused(app, image)
                  and undone.mean_difference(image, app.window_box(WORDS_FIELD)) >= 1.0)
    ctx.display.key("Escape")
    escaped = app.shot_when("escaped", lambda image: not words_box_focused(app, image))
    if words_box_focused(app, escaped):
        problems.append(f"{label}: the words box kept the keyboard after Escape")
    ctx.display.key("ctrl+shift+z")
    redone = app.shot_when("escape-redo", matches(words, app, HIT_DISPLAY, maximum=2.0))
    problems += unchanged(words, redone, app, HIT_DISPLAY, label, "the kick display after Escape and Ctrl+Shift+Z",
                          maximum=2.0)
    ctx.display.key("ctrl+z")
    app.shot_when("undo-again", matches(before, app, HIT_DISPLAY, maximum=2.0))
    app.quit()
    return problems + state_problems(ctx.home, label, MENU_PRESET[0] if "preset-params" in keep else None,
                                     keep.get("preset-params", {}))


def scenario_words(ctx, keep):
    """The words' kick as saved: the same parameters and name the words box gives in the reference."""
    label = "words"
    app = ctx.start(label)
    before = app.shot("restored")
    app.type_into(WORDS_FIELD, WORDS)
    app.shot_when("words", differs(before, app, HIT_DISPLAY))
    app.quit()
    expected = ctx.reference(["--words", WORDS])
    params = words_over(keep.get("preset-params", ctx.defaults["params"]), expected["params"], ctx.defaults["params"])
    return state_problems(ctx.home, label, expected["presetName"], params)


def scenario_reset_from_options(ctx, keep):
    """The window's Options menu, "Reset to default state": the wrapper deletes the processor
    and its editor and makes new ones; the panel comes back with the default sound."""
    label = "options-reset"
    home = os.path.join(ctx.work, label)
    app = ctx.start(label, home=home)
    before = app.shot("start")
    app.click(SURPRISE_BUTTON)
    surprise = app.shot_when("surprise-me", differs(before, app, HIT_DISPLAY))
    x, y, _, _ = app.geometry()
    known = {c[0] for c in ctx.display.children()}
    ctx.display.click(x + OPTIONS_BUTTON[0], y + OPTIONS_BUTTON[1])
    # The menu takes no keys when opened by the mouse; its last item is "Reset to default state".
    menu, mx, my, mw, mh = ctx.display.wait_for_new_window(known)
    ctx.display.drawn(menu, os.path.join(app.artefacts, f"{label}-menu-drawn.png"))
    ctx.display.screenshot("root", os.path.join(app.artefacts, f"{label}-menu.png"))
    ctx.display.click(mx + mw // 2, my + mh - 12)
    # The new editor keeps its own 1054 x 778, a pixel off the first window's: compare loosely.
    reset = app.shot_when("reset", matches(before, app, HIT_DISPLAY, maximum=3.0))
    problems = changed(before, surprise, app, HIT_DISPLAY, label, "the kick display after SURPRISE ME")
    problems += unchanged(before, reset, app, HIT_DISPLAY, label, "the kick display after the reset (against the start)",
                          maximum=3.0)
    problems += panel_problems(app, reset, label)
    if not app.alive():
        return problems + [f"{label}: the app ended after the reset"]
    app.quit()
    return problems + state_problems(home, label, "Init Kick", ctx.defaults["params"])


def scenario_resize(ctx, keep):
    """The window follows the editor's aspect ratio and limits: dragged by its corner larger and
    far too small, and resized from outside past the largest size."""
    label = "resize"
    app = ctx.start(label)
    problems = []
    display = ctx.display
    for name, (dx, dy) in (("larger", (330, 60)), ("too-small", (-900, -900))):
        before = app.geometry()
        x, y, w, h = before
        display.drag((x + w - 2, y + h - 2), (x + w - 2 + dx, y + h - 2 + dy),
                     arrived=lambda: app.geometry() != before)
        display.settled_geometry(app.window)
        image = app.shot_when(name, app.shows_panel)
        problems += editor_size_problems(app, f"{label} {name}")
        problems += panel_problems(app, image, f"{label} {name}")
    problems += editor_size_problems(app, f"{label} too-small", expected_width=744)

    window = app.window
    display.move(window, 0, 0)              # a screenshot holds only what is on the screen
    display.resize(window, 2560, 1900)
    display.wait_for_geometry(window, lambda g: g[2] < 2560 or g[3] < 1900, timeout=5)
    g = display.settled_geometry(window)
    image = app.shot_when("resized-outside", app.shows_panel)
    problems += editor_size_problems(app, f"{label} resized from outside")
    problems += panel_problems(app, image, f"{label} resized from outside")
    if g[2] - 2 * BORDER > 2480:
        problems.append(f"{label}: the window stayed {g[2]} wide, wider than the editor's largest size")
    app.quit()
    return problems


def write_test_sample(path, frequency=900):
    """A short decaying burst (900 Hz) as a 16-bit mono WAV file."""
    frames = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * frequency * i / 48000) * math.exp(-i / 3000)))
                      for i in range(9600))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(frames)
    with open(path, "rb") as f:
        return f.read()


def choose_in_file_dialog(ctx, app, title, path):
    """JUCE's own file chooser (no desktop chooser is installed): type the path into its file
    box, then press Open. Both sit at fixed places from the dialog's bottom edge. A path that is
    only a name is a file in the folder the chooser opened in."""
    dialog = ctx.display.wait_for_window(f"^{title}$", pid=app.process.pid, timeout=20)
    x, y, w, h = ctx.display.settled_geometry(dialog)
    shot = os.path.join(app.artefacts, f"{app.label}-chooser.png")
    before = ctx.display.drawn(dialog, shot)
    file_box = (w // 4, h - 76, w // 2, 24)
    ctx.display.click(x + w // 2, y + h - 64)
    ctx.display.type_text(path)
    ctx.display.screenshot_when(dialog, shot, lambda image: before.mean_difference(image, file_box) >= 1.0)
    ctx.display.click(x + w - 57, y + h - 24)
    ctx.display.wait_for_no_window(f"^{title}$", pid=app.process.pid)


def sample_problems(home, label, expected_bytes):
    try:
        state = app_state.saved_state(home)
    except (OSError, ValueError, ET.ParseError) as e:
        return [f"{label}: no readable saved state ({e})"]
    if not state["sampleName"] or not state["sampleData"]:
        return [f"{label}: the saved state holds no sample layer"]
    if app_state.juce_base64_decode(state["sampleData"]) != expected_bytes:
        return [f"{label}: the saved sample layer is not the chosen file's bytes"]
    return []


def scenario_sample_layer(ctx, keep):
    """A sample chosen through the sample zone's file chooser is saved at quit with the file's
    bytes, shown again at the next start and saved again unchanged."""
    label = "sample-layer"
    home = os.path.join(ctx.work, label)
    sample = os.path.join(ctx.work, "layer.wav")
    data = write_test_sample(sample)

    app = ctx.start(label, home=home)
    before = app.shot("start")
    app.click(SAMPLE_ZONE_CENTRE)
    choose_in_file_dialog(ctx, app, "Choose a sample to layer on the kick", sample)
    layered = app.shot_settled("layered", differs(before, app, SAMPLE_ZONE))
    problems = changed(before, layered, app, SAMPLE_ZONE, label, "the sample zone after choosing a file")
    app.quit()
    problems += sample_problems(home, label, data)

    again = ctx.start(f"{label}-restored", home=home)
    restored = again.shot_when("restored", matches(layered, again, SAMPLE_ZONE))
    problems += unchanged(layered, restored, again, SAMPLE_ZONE, label, "the restored sample zone")
    problems += unchanged(layered, restored, again, HIT_DISPLAY, label, "the restored kick display with its layer",
                          maximum=2.0)
    again.quit()
    problems += sample_problems(home, f"{label} restored", data)

    # The chooser opens where the last sample was chosen: a bare name there is enough.
    other = os.path.join(ctx.work, "layer-two.wav")
    other_data = write_test_sample(other, frequency=1400)
    third = ctx.start(f"{label}-same-folder", home=home)
    third.click(SAMPLE_ZONE_CENTRE)
    choose_in_file_dialog(ctx, third, "Choose a sample to layer on the kick", os.path.basename(other))
    third.shot_when("layered", differs(restored, third, SAMPLE_ZONE))
    third.quit()
    return problems + sample_problems(home, f"{label} chosen by name in the remembered folder", other_data)


def write_settings(home, text=None, data=None):
    path = app_state.settings_path(home)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if data is not None else text.encode())
    return path


def juce_base64_zeros(size):
    return f"{size}." + "." * ((size * 8 + 5) // 6)


def settings_with_state(state_text):
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="{state_text}"/>\n</PROPERTIES>\n'


def foreign_blob_text():
    xml = b'<?xml version="1.0" encoding="UTF-8"?>\n<OtherSynth presetName="Not ours"><PARAM id="decay" value="999"/></OtherSynth>'
    blob = b"VC2!" + len(xml).to_bytes(4, "little") + xml + b"\0"
    digits = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(blob, "little")
    count = (len(blob) * 8 + 5) // 6
    return f"{len(blob)}." + "".join(digits[(bits >> (6 * i)) & 63] for i in range(count))


HOSTILE_SETTINGS = [
    # (name, writer(home), the damaged file is set aside)
    ("truncated", lambda home: write_settings(home, settings_with_state(foreign_blob_text())[:70]), True),
    ("foreign-state", lambda home: write_settings(home, settings_with_state(foreign_blob_text())), False),
    ("huge-state", lambda home: write_settings(home, settings_with_state(juce_base64_zeros(48 * 1024 * 1024))), False),
    ("missized-state", lambda home: write_settings(home, settings_with_state("4000000000.AAAA")), False),
    ("doctype-device", lambda home: write_settings(
        home, '<?xml version="1.0"?>\n<!DOCTYPE PROPERTIES SYSTEM "/dev/zero">\n'
              '<PROPERTIES><VALUE name="&x;" val="1"/></PROPERTIES>\n'), True),
    ("device-setup-and-window", lambda home: write_settings(
        home, '<?xml version="1.0"?>\n<PROPERTIES><VALUE name="audioSetup"><DEVICESETUP deviceType="ALSA" '
              'audioOutputDeviceName="no such device" audioDeviceRate="-48000" audioDeviceBufferSize="2147483647" '
              'audioDeviceInChans="1111111111111111" audioDeviceOutChans="11"><MIDIINPUT name="none"/></DEVICESETUP>'
              '</VALUE><VALUE name="windowX" val="-2147483648"/><VALUE name="windowY" val="99999999"/>'
              '<VALUE name="shouldMuteInput" val="maybe"/></PROPERTIES>\n'), False),
    ("binary", lambda home: write_settings(home, data=bytes(range(256)) * 64), True),
    ("link-to-device", lambda home: (os.makedirs(os.path.dirname(app_state.settings_path(home)), exist_ok=True),
                                     os.symlink("/dev/zero", app_state.settings_path(home))), True),
]


def scenario_hostile_settings(ctx, keep):
    """Damaged or hostile settings files: the app opens with a fresh sound, never crashes or hangs."""
    problems = []
    for name, write, set_aside in HOSTILE_SETTINGS:
        label = f"settings-{name}"
        home = os.path.join(ctx.work, label)
        write(home)
        try:
            app = ctx.start(label, home=home)
        except xsession.XError as e:
            problems.append(f"{label}: {e}")
            continue
        image = app.shot("start")
        problems += panel_problems(app, image, label)
        app.quit()
        problems += state_problems(home, label, "Init Kick", ctx.defaults["params"])
        aside = app_state.settings_path(home) + ".unreadable"
        if set_aside != os.path.lexists(aside):
            problems.append(f"{label}: the damaged file was {'not ' if set_aside else ''}set aside")
        shutil.rmtree(home, ignore_errors=True)
    return problems


def scenario_two_instances(ctx, keep):
    """Two instances at once on one user's settings: each works on its own, and the settings file
    and the key link file stay whole."""
    label = "two-instances"
    home = os.path.join(ctx.work, label)
    first = ctx.start(f"{label}-a", home=home)
    second = ctx.start(f"{label}-b", home=home)
    for app, (x, y) in ((first, (20, 20)), (second, (1300, 700))):
        ctx.display.move(app.window, x, y)
        ctx.display.wait_for_geometry(app.window, lambda g, x=x, y=y: abs(g[0] - x) <= BORDER and abs(g[1] - y) <= BORDER)
        app.wait_until_drawn()
    problems = []
    first_before, second_before = first.shot("start"), second.shot("start")
    # One instance after the other: a click the first one handles late would take the keyboard
    # focus back from the second one while it is being typed into.
    first.click(SURPRISE_BUTTON)
    problems += changed(first_before, first.shot_when("surprise-me", differs(first_before, first, HIT_DISPLAY)),
                        first, HIT_DISPLAY, label, "the first instance's kick display after SURPRISE ME")
    second.type_into(WORDS_FIELD, WORDS)
    problems += changed(second_before, second.shot_when("words", differs(second_before, second, HIT_DISPLAY)),
                        second, HIT_DISPLAY, label, "the second instance's kick display after the words")
    first.quit()
    second.quit()

    expected = ctx.reference(["--words", WORDS])
    problems += state_problems(home, label, expected["presetName"], expected["params"])
    link = os.path.join(home, ".config", "Talven Techno", "Link.xml")
    try:
        ET.parse(link)
    except (OSError, ET.ParseError) as e:
        problems.append(f"{label}: the key link file is not whole ({e})")
    leftovers = [f for f in os.listdir(os.path.dirname(app_state.settings_path(home)))
                 if f.startswith(app_state.SETTINGS_NAME) and f != app_state.SETTINGS_NAME]
    if leftovers:
        problems.append(f"{label}: files left beside the settings: {leftovers}")
    return problems


def fake_opener(home):
    """An xdg-open first on the app's PATH that writes down what it was asked to open."""
    bin_dir = os.path.join(home, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    log = os.path.join(home, "opened.txt")
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{log}"\n')
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    return {"PATH": bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")}, log


def children_of(pid):
    """{pid: state letter} of the processes whose parent is `pid`."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rpartition(")")[2].split()
        except OSError:
            continue
        if len(fields) > 1 and int(fields[1]) == pid:
            found[int(entry)] = fields[0]
    return found


def tempo_box(image):
    """(x0, x1) of the tempo's dark box on the title bar's middle row, in window pixels."""
    dark = xsession.hex_colour("141518")
    runs, start = [], None                 # the notice's text is as dark: the box is the longest run
    for x in range(70, 701):
        inside = x < 700 and xsession.colour_distance(image.pixel(x, 6), dark) <= 12
        if inside and start is None:
            start = x
        elif not inside and start is not None:
            runs.append((x - start, start, x - 1))
            start = None
    if not runs or max(runs)[0] < 40:
        raise xsession.XError("no tempo box in the title bar")
    return max(runs)[1:]


def loops_at(home, bpm):
    folder = os.path.join(home, "Documents", "Talven Techno", "Talven Kick Rumble", "Exports")
    return sorted(f for f in os.listdir(folder) if f.endswith(".wav") and f"-{bpm}bpm" in f) if os.path.isdir(folder) else []


def scenario_tempo_and_reveal(ctx, keep):
    """The tempo typed into the title bar is the loops' tempo and is kept for the next start;
    a click on a tile shows its folder through the desktop's opener and leaves no process of the
    app's behind."""
    label = "tempo"
    home = os.path.join(ctx.work, label)
    env, opened = fake_opener(home)
    app = ctx.start(label, home=home, extra_env=env)
    before = app.shot("start")
    x0, x1 = tempo_box(before)
    x, y, _, _ = app.geometry()
    ctx.display.focus(app.window)
    xsession.run(["xdotool", "mousemove", "--sync", str(x + (x0 + x1) // 2), str(y + 13)], ctx.display.env)
    xsession.run(["xdotool", "click", "--repeat", "2", "--delay", "120", "1"], ctx.display.env)
    white = (255, 255, 255)
    app.shot_when("tempo-editing", lambda image: xsession.colour_distance(image.pixel(x1 - 4, 6), white) <= 12)
    ctx.display.type_text("100")
    ctx.display.key("Return")
    typed = app.shot_when("tempo-typed", lambda image: before.mean_difference(image, (x0, 6, x1 - x0, 14)) > 5)
    problems = []
    if before.mean_difference(typed, (x0, 6, x1 - x0, 14)) <= 5:
        problems.append(f"{label}: the tempo box did not change after typing 100")

    app.click(DRAG_LOOP_TILE)
    if not waiting.until(lambda: loops_at(home, 100), 30):
        problems.append(f"{label}: clicking DRAG LOOP saved no loop at 100 BPM ({loops_at(home, 128)} at 128)")
    app.shot("loop-saved")
    if not waiting.until(lambda: os.path.exists(opened), 10):
        problems.append(f"{label}: the tile's click did not ask the desktop's opener to show the file")
    # A shell left behind ends as soon as the opener has: it would show within moments.
    zombies = waiting.until(lambda: [p for p, state in children_of(app.process.pid).items() if state == "Z"], 2,
                            expected_to_run_out=True)
    if zombies:
        problems.append(f"{label}: the app left zombie processes behind after revealing a file: {zombies}")
    app.quit()
    saved = app_state.read_settings(home).get("tempo")
    if saved != "100":
        problems.append(f"{label}: the settings file keeps the tempo {saved!r}, expected '100'")

    again = ctx.start(f"{label}-restored", home=home, extra_env=env)
    again.shot("restored")
    again.click(DRAG_LOOP_TILE)
    if not waiting.until(lambda: len(loops_at(home, 100)) == 2, 30):
        problems.append(f"{label}: after a new start the loop is not at 100 BPM: {loops_at(home, 100)}")
    again.quit()
    return problems


def scenario_after_main_build(ctx, keep, root, build):
    """README command 1's last step starts the app on a display: it shows the real panel."""
    label = "after-main-build"
    home = os.path.join(ctx.work, label)
    # Into a file, not a pipe: the app the script leaves running holds its output open.
    log_path = os.path.join(ctx.artefacts, f"{label}.log")
    with open(log_path, "wb") as log:
        out = subprocess.run([os.path.join(root, "scripts", "after-main-build.sh"), build],
                             env=user_env(ctx.display, home), stdin=subprocess.DEVNULL,
                             stdout=log, stderr=subprocess.STDOUT, timeout=300)
    if out.returncode != 0:
        return [f"{label}: after-main-build.sh failed (see {log_path})"]
    app = App.attach(ctx.display, ctx.display.wait_for_window(f"^{TITLE}$", timeout=40), home, ctx.artefacts, label)
    ctx.started.append(app)
    problems = panel_problems(app, app.shot("start"), label)
    app.quit()
    return problems


SCENARIOS = [scenario_first_start, scenario_preset_and_step, scenario_words_then_undo, scenario_words,
             scenario_sample_layer, scenario_tempo_and_reveal, scenario_reset_from_options, scenario_resize, scenario_hostile_settings, scenario_two_instances]
