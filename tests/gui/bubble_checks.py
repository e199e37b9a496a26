"""A knob's value bubble in the standalone app, seen on a display without a compositor (Xvfb):
while a knob is dragged, and while the pointer rests on one, the bubble is drawn inside the
panel. A bubble in a window of its own shows there as a black box over the neighbouring
controls, and is a top-level window beside the app's."""

import os

import xsession
from standalone_app import NEUTRAL

DECAY_KNOB = (288, 380)                  # design pixels: the Body section's DECAY knob
AROUND = 90                              # design pixels around the knob that the bubble may cover


def near_black(p):
    return max(p) <= 16


def near_white(p):
    return min(p) >= 245


def new_pixels(before, after, box, matches):
    x0, y0, w, h = box
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
               if matches(after.pixel(x, y)) and not matches(before.pixel(x, y)))


def top_level_windows(display):
    return {c[0] for c in display.children() if c[3] > 1 and c[4] > 1}


def bubble_problems(app, before, shot, windows_before, label):
    problems = []
    s = app.scale()
    x, y = app.window_point(DECAY_KNOB)
    r = int(AROUND * s)
    box = (max(0, x - r), max(0, y - r), 2 * r, 2 * r)
    black = new_pixels(before, shot, box, near_black)
    white = new_pixels(before, shot, box, near_white)
    if white < 150:
        problems.append(f"{label}: no value bubble around the knob ({white} new white pixels)")
    if black > 20:
        problems.append(f"{label}: {black} new black pixels around the knob's bubble (a box around it)")
    extra = top_level_windows(app.display) - windows_before
    if extra:
        problems.append(f"{label}: the bubble is a window of its own beside the app's ({len(extra)} new top-level)")
    return problems


def scenario_knob_bubble(ctx, keep):
    label = "knob-bubble"
    app = ctx.start(label)
    display = ctx.display
    display.move(app.window, 0, 0)
    app.click(NEUTRAL)
    before = app.shot_settled("before", app.shows_panel)
    windows_before = top_level_windows(display)
    problems = []

    # Dragged: pressed on the knob and moved up, held until the bubble shows (or the wait runs out).
    sx, sy = app.screen_point(DECAY_KNOB)
    shots = []

    def bubble_shown():
        shots[:] = [display.screenshot(app.window, os.path.join(app.artefacts, f"{label}-dragged.png"))]
        return not bubble_problems(app, before, shots[0], windows_before, label)

    display.drag((sx, sy), (sx, sy - 24), steps=8, arrived=bubble_shown)
    problems += bubble_problems(app, before, shots[0], windows_before, f"{label} while dragged")

    # Hovered: the pointer rests on the knob (the value now differs: compare with a shot taken
    # once the drag's bubble has gone).
    display.click(*app.screen_point(NEUTRAL))
    rested = app.shot_when("after-drag", lambda shot: bubble_problems(app, before, shot, windows_before, label)
                           and not top_level_windows(display) - windows_before)
    xsession.run(["xdotool", "mousemove", "--sync", str(sx + 2), str(sy)], display.env)
    xsession.run(["xdotool", "mousemove", "--sync", str(sx), str(sy)], display.env)
    hovered = app.shot_when("hovered", lambda shot: not bubble_problems(app, rested, shot, windows_before, label))
    problems += bubble_problems(app, rested, hovered, windows_before, f"{label} on hover")
    app.quit()
    return problems
