"""Static checks of the LV2 bundle: the plug-in's URI, its class, its ports and the parameters,
read from the generated Turtle files and from lilv's view of them (lv2info)."""

import os
import re
import subprocess

EXPECTED_URI = "https://www.talven-techno.com/plugins/kick-rumble"


def _read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def _number(text):
    return float(text.strip().rstrip(";").strip())


def parameters(dsp_ttl):
    """{id: {'label', 'default', 'minimum', 'maximum'}} of every lv2:Parameter, in file order."""
    found = {}
    for block in re.split(r"\n\s*\n", dsp_ttl):
        m = re.match(r"\s*plug:(\w+)\s+a lv2:Parameter\s*;", block)
        if not m:
            continue
        entry = {"label": re.search(r'rdfs:label\s+"([^"]*)"', block).group(1)}
        for key in ("default", "minimum", "maximum"):
            v = re.search(rf"lv2:{key}\s+([-+0-9.eE]+)", block)
            entry[key] = float(v.group(1)) if v else None
        found[m.group(1)] = entry
    return found


def writable(dsp_ttl):
    m = re.search(r"patch:writable\s+(.*?);", dsp_ttl, re.S)
    return re.findall(r"plug:(\w+)", m.group(1)) if m else []


def problems(bundle, catalogue, programs):
    out = []
    manifest = _read(os.path.join(bundle, "manifest.ttl"))
    dsp = _read(os.path.join(bundle, "dsp.ttl"))

    uris = re.findall(r"^<([^>]+)>\s*\n\s*a lv2:Plugin", manifest, re.M)
    if uris != [EXPECTED_URI]:
        out.append(f"LV2: the manifest names the plug-in {uris}, expected [{EXPECTED_URI}]")

    env = dict(os.environ, LV2_PATH=os.path.dirname(bundle) + ":/usr/lib/lv2")
    info = subprocess.run(["lv2info", EXPECTED_URI], env=env, capture_output=True, text=True, timeout=60)
    if info.returncode != 0 or "Class:" not in info.stdout:
        out.append(f"LV2: lv2info cannot load {EXPECTED_URI}: {info.stderr.strip()[:300]}")
        return out
    cls = re.search(r"Class:\s+(.*)", info.stdout).group(1).strip()
    if cls != "Instrument Plugin":
        out.append(f"LV2: the plug-in's class is {cls!r}, expected 'Instrument Plugin'")

    audio_out = re.findall(r"a lv2:OutputPort , lv2:AudioPort ;(.*?)\]", dsp, re.S)
    audio_in = re.findall(r"a lv2:InputPort , lv2:AudioPort", dsp)
    groups = [re.search(r"pg:group plug:(\w+)", p).group(1) if "pg:group" in p else None for p in audio_out]
    sides = [re.search(r"port-groups#(\w+)>", p).group(1) if "port-groups#" in p else None for p in audio_out]
    if len(audio_out) != 4 or audio_in:
        out.append(f"LV2: {len(audio_in)} audio inputs and {len(audio_out)} audio outputs, expected 0 and 4")
    elif len(set(groups)) != 2 or sides != ["left", "right", "left", "right"]:
        out.append(f"LV2: the outputs are not two stereo pairs (groups {groups}, sides {sides})")
    if not re.search(r"a lv2:InputPort , atom:AtomPort ;.*?midi:MidiEvent", dsp, re.S):
        out.append("LV2: no event input that takes MIDI")
    if "lv2:reportsLatency" not in dsp:
        out.append("LV2: no latency port")

    params = parameters(dsp)
    ids = [p["id"] for p in catalogue]
    if list(params) != ids:
        out.append(f"LV2: {len(params)} parameters in the TTL, not the catalogue's {len(ids)} in order")
    if writable(dsp) != ids:
        out.append("LV2: the writable properties are not the catalogue's parameters in order")
    for p in catalogue:
        got = params.get(p["id"])
        if got is None:
            continue
        if got["label"] != p["name"]:
            out.append(f"LV2: {p['id']} is labelled {got['label']!r}, expected {p['name']!r}")
        span = max(1.0, abs(p["max"] - p["min"]))
        for key, want in (("minimum", p["min"]), ("maximum", p["max"]), ("default", p["default"])):
            if got[key] is None or abs(got[key] - want) > 1.0e-4 * span:
                out.append(f"LV2: {p['id']} has {key} {got[key]}, expected {want}")

    labels = re.findall(r'a pset:Preset ;.*?rdfs:label "([^"]*)"', manifest, re.S)
    if labels != programs:
        out.append(f"LV2: {len(labels)} presets in the manifest, expected the {len(programs)} factory programs in order")
    return out
