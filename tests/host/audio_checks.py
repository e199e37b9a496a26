"""Measurements on rendered audio for the host tests. Every check returns a list of problems in
words that name what differed; an empty list means the check passed."""

import math

SILENCE = 1.0e-6


def finite_problems(wav, label):
    problems = []
    for c, channel in enumerate(wav.channels):
        for i, v in enumerate(channel):
            if not math.isfinite(v):
                problems.append(f"{label}: channel {c} sample {i} is {v}")
                break
    return problems


def peak(wav, start=0, end=None):
    return max((abs(v) for ch in wav.channels for v in ch[start:end]), default=0.0)


def bound_problems(wav, limit, label):
    p = peak(wav)
    return [] if p <= limit else [f"{label}: peak {p:.6f} is above {limit:.6f}"]


def first_sound(channel, start=0):
    for i in range(start, len(channel)):
        if abs(channel[i]) > SILENCE:
            return i
    return None


def silence_problems(wav, end, label):
    """Nothing may sound before sample `end`."""
    for c, channel in enumerate(wav.channels):
        i = first_sound(channel)
        if i is not None and i < end:
            return [f"{label}: channel {c} sounds at sample {i}, before the first kick at {end}"]
    return []


def onset_near(channel, expected, search=256, window=480):
    """The first sample within `search` of `expected` where the signal's slope jumps clearly
    above the slope of what rang in the `window` samples before: a kick starts with its click
    and its high start pitch, while an old kick's tail moves slowly."""
    lo = max(1, expected - search)
    before = max((abs(channel[i] - channel[i - 1]) for i in range(max(1, lo - window), lo)), default=0.0)
    threshold = max(0.002, 3.0 * before)
    for i in range(lo, min(len(channel), expected + search)):
        if abs(channel[i] - channel[i - 1]) > threshold:
            # The jump is between i - 1 and i; on a start from silence i - 1 is the last
            # silent sample, so the kick's first sample is i - 1 + 1.
            return i - 1 if abs(channel[i - 1]) > SILENCE else i
    return None


def onset_problems(wav, expected_positions, tolerance, label):
    problems = []
    channel = wav.channels[0]
    for p in expected_positions:
        found = onset_near(channel, p)
        if found is None:
            problems.append(f"{label}: no kick starts near sample {p}")
        # The detector fires when the level has risen past its threshold, a few samples
        # after the first non-silent one on a fresh start.
        elif not (p - tolerance <= found <= p + tolerance):
            problems.append(f"{label}: the kick expected at sample {p} starts at {found}")
    return problems


def pitch(channel, rate, start, end):
    """Fundamental from the rising zero crossings between start and end (linear
    interpolation between samples); None when fewer than three crossings are found."""
    crossings = []
    for i in range(max(1, start), min(end, len(channel))):
        a, b = channel[i - 1], channel[i]
        if a < 0.0 <= b:
            crossings.append(i - 1 + a / (a - b))
    if len(crossings) < 3:
        return None
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])


def pitch_problems(wav, onset, expected_hz, label, tolerance=0.03):
    start = onset + int(0.15 * wav.rate)
    end = onset + int(0.45 * wav.rate)
    f = pitch(wav.channels[0], wav.rate, start, end)
    if f is None:
        return [f"{label}: no pitch in the tail after sample {onset}"]
    if abs(f - expected_hz) > tolerance * expected_hz:
        return [f"{label}: the tail after sample {onset} rings at {f:.2f} Hz, expected {expected_hz:.2f} Hz"]
    return []


def rms_envelope(channel, step):
    return [math.sqrt(sum(v * v for v in channel[i:i + step]) / step)
            for i in range(0, len(channel) - step + 1, step)]


def match_problems(host, reference, label, onsets, max_lag=4, sample_tolerance=1.0e-3, envelope_db=1.0):
    """The host's render against the processor's own render of the same notes and settings.
    Sample for sample at the best alignment within max_lag when the host feeds the plug-in the
    same blocks; otherwise kick by kick: each kick's 10 ms RMS envelope over 300 ms, aligned on
    its own onset in both renders, within envelope_db where the reference is above -60 dBFS."""
    if host.rate != reference.rate:
        return [f"{label}: rendered at {host.rate} Hz, the reference at {reference.rate} Hz"]
    a, b = host.channels[0], reference.channels[0]
    n = min(len(a), len(b)) - 2 * max_lag
    if n <= 0:
        return [f"{label}: the render is too short to compare"]
    best_lag, best = 0, float("inf")
    for lag in range(-max_lag, max_lag + 1):
        d = max(abs(a[i] - b[i + lag]) for i in range(max_lag, max_lag + n))
        if d < best:
            best_lag, best = lag, d
    if best <= sample_tolerance:
        return []

    step = reference.rate // 100
    span = int(0.3 * reference.rate)
    for p in onsets:
        oa, ob = onset_near(a, p), onset_near(b, p)
        if oa is None or ob is None:
            return [f"{label}: the kick near sample {p} is missing from the {'host' if oa is None else 'reference'} render"]
        ea = rms_envelope(a[oa:oa + span], step)
        eb = rms_envelope(b[ob:ob + span], step)
        for k, (x, y) in enumerate(zip(ea, eb)):
            if y > 1.0e-3:
                diff = 20.0 * math.log10(max(x, 1.0e-9) / y)
                if abs(diff) > envelope_db:
                    return [f"{label}: the kick at sample {p} differs from the processor's own render: "
                            f"{k * 10} ms into it the level is {diff:+.1f} dB off"]
    print(f"    note: {label} matches the reference kick by kick, not sample for sample "
          f"(largest difference {best:.4g})")
    return []


def differs(a, b, minimum=0.05):
    n = min(a.frames, b.frames)
    return max(abs(a.channels[0][i] - b.channels[0][i]) for i in range(n)) > minimum
