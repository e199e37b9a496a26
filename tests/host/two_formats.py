"""The VST3 and the LV2 in one host process, as in a producer's session that holds both: our own
host (tools/two-format-host, JUCE's VST3 and LV2 hosting) loads them in either order, opens both
editors in a real display (Xvfb), plays the same notes through both with the editors open, closes
the editors and unloads the plug-ins. It must not crash, and each plug-in must play exactly what
it plays when it is alone in the host."""

import os

import ardour_runner as ar
import audio_checks as ac
import wavfile

# The host's notes (tools/two-format-host/main.cpp) and its 48 kHz rate.
ONSETS = [4800, 33600, 62400]
ONSET_TOLERANCE = 4
SCREEN = "-screen 0 1280x1024x24"
ORDERS = [["vst3"], ["lv2"], ["lv2", "vst3"], ["vst3", "lv2"]]


def play(ctx, tool, order):
    """Runs the host with the plug-ins in this order; returns ({format: wav}, problems)."""
    name = "-".join(order)
    out_dir = os.path.join(ctx.work, f"two-formats-{name}")
    os.makedirs(out_dir, exist_ok=True)
    cmd = ["xvfb-run", "-a", "-s", SCREEN, tool, "play", "--order", ",".join(order),
           "--vst3", os.path.realpath(ctx.vst3), "--lv2", os.path.realpath(os.path.dirname(ctx.lv2)),
           "--uri", ctx.lv2_uri, "--out-dir", out_dir]
    code, log = ar.run_bounded(cmd, ctx.sandbox.env, 300, os.path.join(ctx.work, f"two-formats-{name}.log"))
    if code != 0:
        # xvfb-run passes on the host's exit status: 128 + the signal when it crashed.
        how = f"crashed (signal {code - 128})" if code > 128 else f"failed (exit status {code})"
        last = [l for l in log.splitlines() if l.strip()][-3:]
        return {}, [f"with {' then '.join(order)} the host {how}: {' | '.join(last)}"]
    return {f: wavfile.read(os.path.join(out_dir, f"{f}.wav")) for f in order}, []


def problems(ctx, tool):
    if not os.path.exists(tool):
        return [f"missing {tool}: build the target two-format-host first"]
    alone, out = {}, []
    for order in ORDERS:
        renders, failed = play(ctx, tool, order)
        out += failed
        for fmt, wav in renders.items():
            label = f"{fmt.upper()} with {' then '.join(order)}"
            if len(order) == 1:
                alone[fmt] = wav
                out += ac.finite_problems(wav, label)
                out += ac.onset_problems(wav, ONSETS, ONSET_TOLERANCE, label)
            elif fmt in alone:
                out += same_sound_problems(wav, alone[fmt], label)
    return out


def same_sound_problems(together, alone, label, tolerance=1.0e-6):
    """The same blocks and notes through the same binary: the same samples on both channels."""
    if together.frames != alone.frames or len(together.channels) != len(alone.channels):
        return [f"{label}: {together.frames} frames, alone {alone.frames}"]
    worst = max(max(abs(x - y) for x, y in zip(a, b)) for a, b in zip(together.channels, alone.channels))
    if worst > tolerance:
        return [f"{label}: differs from the same plug-in alone in the host by up to {worst:.3g}"]
    return []
