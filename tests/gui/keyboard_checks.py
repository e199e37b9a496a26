"""The panel from the keyboard in the standalone app, with real key and pointer events: Tab
shows the focus ring, Ctrl+click on a knob opens the exact value field, typing a value and
Return applies it, the arrow keys then nudge the knob, and the space bar changes nothing. The
values are checked in the state the app saves at quit."""

import os
import xml.etree.ElementTree as ET

import app_state
from xsession import run
from bubble_checks import DECAY_KNOB, near_white, new_pixels
from standalone_app import HIT_DISPLAY, NEUTRAL


def orange(p):
    return p[0] > 220 and 70 < p[1] < 150 and p[2] < 80


def scenario_keyboard(ctx, keep):
    label = "keyboard"
    home = os.path.join(ctx.work, label)
    app = ctx.start(label, home=home)
    display = ctx.display
    display.move(app.window, 0, 0)
    problems = []

    display.focus(app.window)
    app.click(NEUTRAL)
    before = app.shot_settled("before", app.shows_panel)
    prev_box = app.window_box((194, 10, 42, 44))            # around the "<" button
    display.key("Tab")
    ring = app.shot_when("tab", lambda shot: new_pixels(before, shot, prev_box, orange) > 40)
    if new_pixels(before, ring, prev_box, orange) <= 40:
        problems.append(f"{label}: no focus ring around the first control after Tab")

    # Ctrl+click on DECAY, type a value, Return.
    x, y = app.screen_point(DECAY_KNOB)
    run(["xdotool", "mousemove", "--sync", str(x), str(y)], display.env)
    run(["xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"], display.env)
    knob_box = app.window_box((DECAY_KNOB[0] - 90, DECAY_KNOB[1] - 40, 180, 110))
    field = app.shot_when("value-field", lambda shot: new_pixels(ring, shot, knob_box, near_white) > 150)
    if new_pixels(ring, field, knob_box, near_white) <= 150:
        problems.append(f"{label}: no value field on the knob after Ctrl+click")
    display.type_text("1500 ms")
    display.key("Return")
    typed = app.shot_when("value-typed", lambda shot: before.mean_difference(shot, app.window_box(HIT_DISPLAY)) >= 1.0)
    if before.mean_difference(typed, app.window_box(HIT_DISPLAY)) < 1.0:
        problems.append(f"{label}: the kick display did not change after typing a decay")

    # The knob keeps the keyboard: Up nudges it; the space bar is left alone.
    display.key("Up", "space")
    app.shot_when("nudged", lambda shot: typed.mean_difference(shot, knob_box) >= 0.5)
    app.quit()

    try:
        decay = app_state.saved_state(home)["params"]["decay"]
        if not 1500.0 < decay < 1900.0:
            problems.append(f"{label}: the saved decay is {decay:.1f} ms, expected a nudge above the typed 1500 ms")
    except (OSError, ValueError, KeyError, ET.ParseError) as e:
        problems.append(f"{label}: no readable saved state ({e})")
    return problems
