#!/usr/bin/env python3
"""The plug-in in a real host: Ardour 7, headless, with the built VST3 and LV2.

Each scenario creates a session with a MIDI track and the instrument in one Ardour process
(notes come from a small Lua player before the instrument, locked to the transport), saves it,
reopens it in a second process and exports it to a float WAV file. The export is then measured
and compared with the processor's own render of the same notes and settings (host-reference).

    python3 tests/host/run_host_tests.py --build build/release [--keep]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True      # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import audio_checks as ac          # noqa: E402
import ardour_runner as ar         # noqa: E402
import binary_exports              # noqa: E402
import lv2_checks                  # noqa: E402
import plugin_state                # noqa: E402
import two_formats                 # noqa: E402
import vst3_programs               # noqa: E402
import wavfile                     # noqa: E402

RATE = 48000
BLOCK = 1024
BPM = 120.0                       # a new Ardour session's tempo
SIXTEENTH = int(RATE * 60 / BPM / 4)
ONSET_TOLERANCE = 4               # samples, for notes
# Ardour hands the plug-in its transport position in ticks of 1/1920 beat (12.5 samples at
# 120 BPM and 48 kHz), so sequencer steps may land up to half a tick off the exact position.
STEP_TOLERANCE = 8


class Context:
    def __init__(self, build, work):
        artefacts = os.path.join(build, "TalvenKickRumble_artefacts", "Release")
        self.vst3 = os.path.join(artefacts, "VST3", "Talven Kick Rumble.vst3")
        self.lv2 = os.path.join(artefacts, "LV2", "Talven Kick Rumble.lv2")
        self.tool = os.path.join(build, "host-reference")
        self.two_format_host = os.path.join(build, "tools", "two-format-host", "two-format-host")
        self.artefacts = artefacts
        self.lv2_uri = lv2_checks.EXPECTED_URI
        for path in (self.vst3, self.lv2, self.tool):
            if not os.path.exists(path):
                raise ar.HostError(f"missing {path}: build the plug-in and the tools first")
        self.work = work
        self.sandbox = ar.Sandbox(os.path.join(work, "sandbox"), os.path.dirname(self.vst3), os.path.dirname(self.lv2))
        self.catalogue = json.loads(self.reference(["params"]))
        self.programs = json.loads(self.reference(["programs"]))
        self.by_id = {p["id"]: p for p in self.catalogue}
        self.vst3_id = None

    def reference(self, args):
        out = subprocess.run([self.tool] + args, env=self.sandbox.env, capture_output=True, text=True, timeout=120)
        if out.returncode != 0:
            raise ar.HostError(f"host-reference {' '.join(args[:1])} failed: {out.stderr.strip()}")
        return out.stdout

    def normalised(self, plain_settings):
        """{id: plain} -> host setting text "Name=normalised;..." for the session script."""
        if not plain_settings:
            return ""
        lines = self.reference(["normalise"] + [f"{k}={v}" for k, v in plain_settings.items()]).split("\n")
        values = dict(l.split() for l in lines if l.strip())
        return ";".join(f"{self.by_id[k]['name']}={values[k]}" for k in plain_settings)

    def render_reference(self, name, length, notes, plain_settings, program=None, playing=False):
        path = os.path.join(self.work, f"{name}-reference.wav")
        args = ["render", "--out", path, "--rate", str(RATE), "--block", str(BLOCK), "--length", str(length),
                "--bpm", str(BPM)]
        if playing:
            args.append("--playing")
        if program is not None:
            args += ["--program", str(program)]
        for k, v in plain_settings.items():
            args += ["--set", f"{k}={v}"]
        for p, key, vel in notes:
            args += ["--note", f"{p}:{key}:{vel}"]
        latency = json.loads(self.reference(args))["latency"]
        return wavfile.read(path), latency

    def host_render(self, name, kind, length, notes, plain_settings, program=None, probe_ranges=False):
        """Create-and-save, then reopen-and-export. Returns (create report, reopen report, wav, session dir)."""
        session_dir = os.path.join(self.work, name)
        if notes:
            self.sandbox.write_note_player(notes, length=SIXTEENTH // 2)
        plugin_id = self.vst3_id if kind == "VST3" else lv2_checks.EXPECTED_URI
        settings = {
            "TW_SESSION_DIR": session_dir, "TW_SESSION_NAME": name, "TW_RATE": RATE, "TW_BLOCK": BLOCK,
            "TW_PLUGIN_TYPE": kind, "TW_PLUGIN_ID": plugin_id, "TW_NOTES": 1 if notes else 0,
            "TW_PROGRAM": self.programs[program] if program is not None else "",
            "TW_SET": self.normalised(plain_settings), "TW_PROBE_RANGES": 1 if probe_ranges else 0,
            "TW_EXPORT_DIR": self.work, "TW_EXPORT_NAME": f"{name}-host", "TW_LENGTH": length,
        }
        created = self.sandbox.lua("create_session.lua", settings, f"{name}-create")
        reopened = self.sandbox.lua("render_session.lua", settings, f"{name}-render")
        wav_path = os.path.join(self.work, f"{name}-host.wav")
        if not os.path.exists(wav_path):
            raise ar.HostError(f"{name}: Ardour reported an export but wrote no {wav_path}")
        return created, reopened, wavfile.read(wav_path), session_dir


def tuned_hz(note, key=5, octave=1, fine=0.0):
    n = key + 12 * (octave + 1) + fine / 100.0
    return 440.0 * 2.0 ** ((n - 69) / 12.0) * 2.0 ** ((note - 36) / 12.0)


def ceiling_gain(ceiling_db=-0.8, out_db=0.0):
    return 10.0 ** (ceiling_db / 20.0) * 10.0 ** (out_db / 20.0)


# ------------------------------------------------------------------------------------------------
# Scenarios. Each returns a list of problems.

def check_parameter_listing(ctx, report, label):
    """What Ardour lists for the VST3: the catalogue's 75 parameters in order, with their names,
    normalised defaults and switch-or-not, then only the wrapper's bypass (Ardour keeps the
    program-change parameter to itself and lists it among the presets)."""
    problems = []
    listed = ar.parameter_lines(report)
    names = [p["name"] for p in listed]
    expected = [p["name"] for p in ctx.catalogue]
    extra = names[len(expected):]
    if names[:len(expected)] != expected:
        first = next((i for i, (a, b) in enumerate(zip(names, expected)) if a != b), min(len(names), len(expected)))
        problems.append(f"{label}: Ardour lists {len(names)} parameters; entry {first} is "
                        f"{names[first] if first < len(names) else None!r}, the catalogue has "
                        f"{expected[first] if first < len(expected) else None!r}")
    if any(n not in ("Bypass", "Program") for n in extra) or "Bypass" not in extra:
        problems.append(f"{label}: beside the catalogue Ardour lists {extra}, expected only the bypass (and program) parameters")
    for host, cat in zip(listed, ctx.catalogue):
        if abs(host["normal"] - cat["normalisedDefault"]) > 1.0e-6:
            problems.append(f"{label}: {cat['id']} defaults to {host['normal']:.6f} in Ardour, the catalogue to {cat['normalisedDefault']:.6f}")
        if host["lower"] != 0.0 or host["upper"] != 1.0:
            problems.append(f"{label}: {cat['id']} spans {host['lower']}..{host['upper']} in Ardour, expected 0..1")
        if host["toggled"] != (cat["stepCount"] == 1):
            problems.append(f"{label}: {cat['id']} is {'' if host['toggled'] else 'not '}a switch in Ardour "
                            f"but has {cat['stepCount']} steps")
    return problems


def check_ranges_through_state(ctx, session_dir, label):
    """Every parameter set to 0 and to 1 by the host: the plug-in's saved state must then hold the
    catalogue's lowest and highest plain values."""
    problems = []
    for snapshot, key in (("lowest", "min"), ("highest", "max")):
        state = plugin_state.vst3_state(os.path.join(session_dir, f"{snapshot}.ardour"))
        for p in ctx.catalogue:
            got = state["params"].get(p["id"])
            span = max(1.0, p["max"] - p["min"])
            if got is None or abs(got - p[key]) > 1.0e-4 * span:
                problems.append(f"{label}: with the host at the {snapshot} end, {p['id']} is {got} in the "
                                f"plug-in's state, expected {p[key]}")
    return problems


def check_restored(ctx, session_dir, report, plain_settings, label, preset=None):
    """After reopening: Ardour shows the changed values and the plug-in's re-saved state holds
    them (and the program's name)."""
    problems = []
    shown = {p["name"]: p["value"] for p in ar.parameter_lines(report)}
    wanted = dict(l.split("=") for l in ctx.normalised(plain_settings).split(";") if l)
    for name, value in wanted.items():
        if abs(shown.get(name, -1.0) - float(value)) > 1.0e-5:
            problems.append(f"{label}: after reopening Ardour shows {name} = {shown.get(name)}, it was set to {value}")
    state = plugin_state.vst3_state(os.path.join(session_dir, "reopened.ardour"))
    for pid, plain in plain_settings.items():
        got = state["params"].get(pid)
        if got is None or abs(got - plain) > 1.0e-3 * max(1.0, abs(plain)):
            problems.append(f"{label}: after reopening the plug-in's state holds {pid} = {got}, expected {plain}")
    if preset is not None and state["presetName"] != preset:
        problems.append(f"{label}: after reopening the plug-in's preset name is {state['presetName']!r}, expected {preset!r}")
    return problems


def check_note_render(host, reference, notes, label):
    """A render of notes with the default tuning and clipper: finite, never above the ceiling,
    silent before the first note, a kick on every note, the tail on each note's pitch, and
    the processor's own render of the same notes."""
    problems = ac.finite_problems(host, label)
    problems += ac.bound_problems(host, ceiling_gain() + 1.0e-5, label)
    problems += ac.silence_problems(host, notes[0][0] - ONSET_TOLERANCE, label)
    problems += ac.onset_problems(host, [p for p, _, _ in notes], ONSET_TOLERANCE, label)
    for p, key, _ in notes:
        problems += ac.pitch_problems(host, p, tuned_hz(key), f"{label} (key {key})")
    problems += ac.match_problems(host, reference, label, [p for p, _, _ in notes])
    return problems


def scenario_vst3_notes(ctx):
    label = "VST3 notes"
    notes = [(24000, 36, 100), (72000, 48, 100), (120000, 36, 64)]
    length = 168000
    plain = {"seq_on": 0, "rmb_on": 0, "decay": 700.0, "step3": 2, "step6": 5}
    created, reopened, host, session = ctx.host_render("notes", "VST3", length, notes, plain)
    reference, latency = ctx.render_reference("notes", length, notes, plain)

    problems = check_parameter_listing(ctx, created, label)
    problems += check_restored(ctx, session, reopened, plain, label)
    for stage, report in (("created", created), ("reopened", reopened)):
        host_latency = ar.latency_of(report)
        if host_latency != latency:
            problems.append(f"{label}: Ardour reports a latency of {host_latency} samples ({stage}), the oversampler's is {latency}")
    return problems + check_note_render(host, reference, notes, label)


def scenario_vst3_pattern(ctx):
    """The sequencer under the host's transport, with a changed pattern that has to survive
    the save and the reopening to be heard."""
    label = "VST3 pattern"
    plain = {"rmb_on": 0, "step1": 0, "step3": 2, "step11": 3, "step15": 1}
    length = 32 * SIXTEENTH                      # two bars
    _, reopened, host, session = ctx.host_render("pattern", "VST3", length, [], plain)
    reference, _ = ctx.render_reference("pattern", length, [], plain, playing=True)
    steps = [2, 4, 8, 10, 12, 14]                  # 0-based: 3, 5, 9, 11, 13, 15
    expected = [bar * 16 * SIXTEENTH + s * SIXTEENTH for bar in range(2) for s in steps]

    problems = check_restored(ctx, session, reopened, plain, label)
    problems += ac.finite_problems(host, label)
    problems += ac.bound_problems(host, ceiling_gain() + 1.0e-5, label)
    problems += ac.silence_problems(host, expected[0] - ONSET_TOLERANCE, label)
    problems += ac.onset_problems(host, expected, STEP_TOLERANCE, label)
    problems += ac.match_problems(host, reference, label, expected)
    return problems


def scenario_vst3_program(ctx):
    label = "VST3 program"
    program = ctx.programs.index("808 Boom") if "808 Boom" in ctx.programs else len(ctx.programs) // 2
    notes = [(24000, 36, 110), (96000, 36, 110)]
    length = 168000
    plain = {"seq_on": 0}
    created, reopened, host, session = ctx.host_render("program", "VST3", length, notes, plain, program=program)
    reference, _ = ctx.render_reference("program", length, notes, plain, program=program)
    init_reference, _ = ctx.render_reference("program-init", length, notes, plain)

    problems = []
    if not any(l[0] == "TW-PROGRAM" and l[-1] == "true" for l in created):
        problems.append(f"{label}: Ardour could not load the program {ctx.programs[program]!r}")
    if not ac.differs(reference, init_reference):
        problems.append(f"{label}: {ctx.programs[program]!r} sounds like the default kick; choose another program")
    problems += check_restored(ctx, session, reopened, plain, label, preset=ctx.programs[program])
    problems += ac.finite_problems(host, label)
    problems += ac.silence_problems(host, notes[0][0] - ONSET_TOLERANCE, label)
    problems += ac.match_problems(host, reference, f"{label} {ctx.programs[program]!r}", [p for p, _, _ in notes])
    return problems


def scenario_vst3_ranges(ctx):
    _, _, _, session = ctx.host_render("ranges", "VST3", 4800, [], {}, probe_ranges=True)
    return check_ranges_through_state(ctx, session, "VST3 ranges")


def scenario_lv2(ctx):
    """JUCE's LV2 wrapper exposes parameters as properties that Ardour's Lua cannot set, so the
    LV2 instance plays its default sound: the four-on-the-floor pattern under the transport, and
    the notes. Ardour describes its transport to LV2 plug-ins by bar and beat within the bar,
    which JUCE 7's wrapper does not read: the plug-in learns that the host plays, and from which
    sample, and counts the pattern's position itself. Kicks must land where a host that gives
    the position would put them."""
    label = "LV2"
    problems = lv2_checks.problems(ctx.lv2, ctx.catalogue, ctx.programs)
    notes = [(36000, 36, 100), (84000, 43, 100)]
    length = 144000
    _, reopened, host, _ = ctx.host_render("lv2", "LV2", length, notes, {})
    reference, latency = ctx.render_reference("lv2", length, notes, {}, playing=True)
    if ar.latency_of(reopened) != latency:
        problems.append(f"{label}: Ardour reports a latency of {ar.latency_of(reopened)} samples, the oversampler's is {latency}")

    beats = list(range(0, length, 4 * SIXTEENTH))
    onsets = sorted(beats + [p for p, _, _ in notes])
    problems += ac.finite_problems(host, label)
    problems += ac.bound_problems(host, ceiling_gain() + 1.0e-5, label)
    problems += ac.onset_problems(host, onsets, STEP_TOLERANCE, label)
    problems += ac.match_problems(host, reference, label, onsets)
    return problems


def scenario_lv2_description(ctx):
    return lv2_checks.description_problems(ctx.lv2)


def scenario_lv2_choices(ctx):
    """Each choice's and switch's scale points, as an LV2 host reads them and sends them back."""
    return lv2_checks.choice_problems(ctx.lv2, ctx.catalogue, ctx.sandbox.env)


def scenario_binary_exports(ctx):
    return binary_exports.problems(ctx.artefacts)


def scenario_two_formats(ctx):
    return two_formats.problems(ctx, ctx.two_format_host)


def scenario_vst3_program_restore(ctx):
    return vst3_programs.problems(ctx, ctx.two_format_host)


SCENARIOS = [
    ("binaries: each exports its format's entry points alone", scenario_binary_exports),
    ("VST3 and LV2 in one host process, editors open, both orders", scenario_two_formats),
    ("VST3: notes, parameters, save and reopen, latency", scenario_vst3_notes),
    ("VST3: step pattern under the host's transport", scenario_vst3_pattern),
    ("VST3: factory program chosen through the host", scenario_vst3_program),
    ("VST3: parameter ranges through the saved state", scenario_vst3_ranges),
    ("VST3: the program chosen before saving comes back with the state", scenario_vst3_program_restore),
    ("LV2: bundle, pattern and notes in Ardour", scenario_lv2),
    ("LV2: every choice and switch sent as its scale point", scenario_lv2_choices),
    ("LV2: float ranges and the licence as LV2 tools read them", scenario_lv2_description),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="build folder with the plug-in and host-reference")
    parser.add_argument("--keep", action="store_true", help="keep the sessions, logs and renders")
    parser.add_argument("--only", help="run only scenarios whose title contains this text")
    args = parser.parse_args()

    if shutil.which("ardour7-lua") is None:
        print("host tests: ardour7-lua not found (Debian package 'ardour')", file=sys.stderr)
        return 1

    work = tempfile.mkdtemp(prefix="tw-host-tests-")
    failures = 0
    try:
        # Ardour matches its scan cache by the bundle's real path.
        ctx = Context(os.path.realpath(args.build), work)
        ctx.vst3_id = ctx.sandbox.index_vst3(ctx.vst3)
        for title, scenario in SCENARIOS:
            if args.only and args.only not in title:
                continue
            started = time.monotonic()
            print(f"==> host test: {title}")
            try:
                problems = scenario(ctx)
            except (ar.HostError, ValueError, OSError, subprocess.TimeoutExpired) as e:
                problems = [str(e)]
            for p in problems:
                print(f"    FAIL {p}")
            print(f"    {'ok' if not problems else 'FAILED'} ({time.monotonic() - started:.1f} s)")
            failures += bool(problems)
    except ar.HostError as e:
        print(f"host tests: {e}", file=sys.stderr)
        failures += 1
    finally:
        if args.keep or failures:
            print(f"host tests: sessions, logs and renders kept in {work}")
        if not args.keep and not failures:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
