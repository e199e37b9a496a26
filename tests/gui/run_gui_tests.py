#!/usr/bin/env python3
"""The window in a real display: the standalone app, the LV2 editor in jalv, and the editor
opened and closed again and again while audio runs, all on a private Xvfb display.

    python3 tests/gui/run_gui_tests.py --build build/release [--only first_start,lv2] [--keep]

Screenshots of every step land in <build>/gui-artefacts/ for people to look at."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True      # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bubble_checks               # noqa: E402
import drag_drop_checks            # noqa: E402
import keyboard_checks             # noqa: E402
import lv2_resize_checks           # noqa: E402
import lv2_ui_checks               # noqa: E402
import standalone_checks           # noqa: E402
import standalone_jack             # noqa: E402
import xsession                    # noqa: E402
from standalone_app import user_env  # noqa: E402


def scenario_editor_cycles(display, build, work, artefacts):
    """host-reference opens and closes the editor in real windows while its audio thread renders."""
    env = user_env(display, os.path.join(work, "cycles-home"))
    out = subprocess.run([os.path.join(build, "host-reference"), "editor-cycles", "--cycles", "25", "--open-ms", "250"],
                         env=env, capture_output=True, text=True, timeout=180)
    with open(os.path.join(artefacts, "editor-cycles.log"), "w") as log:
        log.write(out.stdout + out.stderr)
    if out.returncode != 0:
        return [f"editor-cycles: host-reference failed ({out.returncode}): {out.stderr.strip()[-400:]}"]
    report = json.loads(out.stdout)
    problems = []
    if report["windows"] != report["cycles"]:
        problems.append(f"editor-cycles: {report['windows']} of {report['cycles']} editors got a window")
    if report["editorsLeftOpen"]:
        problems.append(f"editor-cycles: the processor still knew {report['editorsLeftOpen']} closed editors")
    if report["fewestBlocksWhileOpen"] <= 0:
        problems.append("editor-cycles: the audio thread stalled while an editor was open")
    if report["peak"] <= 0.01:
        problems.append(f"editor-cycles: the audio thread rendered silence (peak {report['peak']})")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--only", default="", help="comma-separated scenario names (without 'scenario_')")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    artefacts = os.path.join(build, "gui-artefacts")
    shutil.rmtree(artefacts, ignore_errors=True)
    os.makedirs(artefacts)
    work = tempfile.mkdtemp(prefix="tw-gui-")

    keep = {}

    def standalone(scenario):
        def run(display):
            ctx = standalone_checks.Context(display, build, work, artefacts)
            try:
                return scenario(ctx, keep)
            finally:
                ctx.close_leftovers()
        return run

    scenarios = [(f.__name__, standalone(f)) for f in standalone_checks.SCENARIOS + drag_drop_checks.SCENARIOS]
    scenarios.append(("scenario_knob_bubble", standalone(bubble_checks.scenario_knob_bubble)))
    scenarios.append(("scenario_keyboard", standalone(keyboard_checks.scenario_keyboard)))
    scenarios += [
        ("scenario_after_main_build", standalone(
            lambda ctx, keep: standalone_checks.scenario_after_main_build(ctx, keep, root, build))),
        ("scenario_lv2_in_jalv", lambda d: lv2_ui_checks.scenario_lv2_in_jalv(d, build, work, artefacts)),
        ("scenario_lv2_resized", lambda d: lv2_resize_checks.scenario_lv2_resized(d, build, work, artefacts)),
        ("scenario_editor_cycles", lambda d: scenario_editor_cycles(d, build, work, artefacts)),
        ("scenario_standalone_on_jack", lambda d: standalone_jack.scenario_standalone_on_jack(d, build, work, artefacts)),
    ]
    wanted = {n.strip() for n in args.only.split(",") if n.strip()}
    failures = []
    try:
        with xsession.Display(work) as display:
            for name, run in scenarios:
                short = name[len("scenario_"):]
                if wanted and short not in wanted:
                    continue
                started = time.monotonic()
                try:
                    problems = run(display)
                except (xsession.XError, subprocess.TimeoutExpired, OSError, ValueError) as e:
                    problems = [f"{short}: {e}"]
                    traceback.print_exc()
                status = "ok" if not problems else "FAILED"
                print(f"--> {short}: {status} ({time.monotonic() - started:.1f} s)", flush=True)
                for p in problems:
                    print(f"    {p}", flush=True)
                failures += problems
    finally:
        if args.keep:
            print(f"kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    print(f"screenshots: {artefacts}")
    if failures:
        print(f"{len(failures)} problem(s) in the window tests", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
