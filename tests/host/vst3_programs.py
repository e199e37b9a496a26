"""The VST3's program through a save and a restore, as a host sees it through the wrapper: our own
host (tools/two-format-host) chooses a program, saves the state, chooses another and restores the
state, then reads the current program from the wrapper's program parameter, and its name."""

import json
import os

import ardour_runner as ar

SAVED, THEN = 3, 7


def problems(ctx, tool):
    label = "VST3 program restore"
    if not os.path.exists(tool):
        return [f"missing {tool}: build the target two-format-host first"]
    cmd = [tool, "program-restore", "--vst3", os.path.realpath(ctx.vst3), "--save", str(SAVED), "--then", str(THEN)]
    code, log = ar.run_bounded(cmd, ctx.sandbox.env, 120, os.path.join(ctx.work, "vst3-program-restore.log"))
    reports = [l for l in log.splitlines() if l.startswith("{")]
    if code != 0 or not reports:
        return [f"{label}: the host failed (exit status {code}): {log.strip()[-300:]}"]
    got = json.loads(reports[-1])
    want = ctx.programs[SAVED]
    out = []
    if got["program"] != SAVED:
        out.append(f"{label}: program {SAVED} chosen, saved, program {THEN} chosen, state restored: "
                   f"the host reads program {got['program']} ({got['programName']!r}), expected {SAVED} ({want!r})")
    for key in ("programName", "parameterText"):
        if got[key] != want:
            out.append(f"{label}: after the restore the host's {key} is {got[key]!r}, expected {want!r}")
    return out
