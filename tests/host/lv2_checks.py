"""Checks of the LV2 bundle: the plug-in's URI, its class, its ports and the parameters, read
from the generated Turtle files, from the RDF statements a host's LV2 library parses out of them
(sordi, on the serd parser that lilv uses) and from lilv's own view (lv2info); and the values of
every choice's and switch's scale points sent to the running plug-in (lv2_host.py)."""

import base64
import json
import os
import re
import subprocess
import sys

import plugin_state

EXPECTED_URI = "https://www.talven-techno.com/plugins/kick-rumble"
LICENCE_URI = "http://spdx.org/licenses/GPL-3.0-or-later"
LV2_CORE = "http://lv2plug.in/ns/lv2core#"
ATOM_FLOAT = "http://lv2plug.in/ns/ext/atom#Float"
DOAP_LICENSE = "http://usefulinc.com/ns/doap#license"
XSD = "http://www.w3.org/2001/XMLSchema#"
# The literals LV2 libraries (lilv) read as floats; a whole number without a point is an integer.
FLOAT_TYPES = {f"<{XSD}{t}>" for t in ("decimal", "double", "float")}
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"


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
    # By its URI: lv2info names the class by its label only where the LV2 schema is installed.
    graph = statements(os.path.join(bundle, "dsp.ttl"))
    classes = objects(graph, f"<{EXPECTED_URI}>", RDF + "type")
    if f"<{LV2_CORE}InstrumentPlugin>" not in classes:
        out.append(f"LV2: the plug-in's classes are {sorted(classes)}, expected lv2:InstrumentPlugin among them")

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


# ------------------------------------------------------------------------------------------------
# The RDF statements of a Turtle file, as an LV2 host's library reads them.

def statements(ttl):
    """{subject: [(predicate, object)]}, every term as N-Triples writes it (<uri>, _:blank,
    "literal"^^<type>)."""
    base = "file://" + os.path.abspath(os.path.dirname(ttl)) + "/"
    out = subprocess.run(["sordi", "-i", "turtle", "-o", "ntriples", ttl, base],
                         capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise ValueError(f"sordi cannot read {ttl}: {out.stderr.strip()[:300]}")
    graph = {}
    for line in out.stdout.splitlines():
        m = re.match(r"(\S+) <([^>]+)> (.+) \.$", line)
        if m:
            graph.setdefault(m.group(1), []).append((m.group(2), m.group(3)))
    return graph


def objects(graph, subject, predicate):
    return [o for p, o in graph.get(subject, []) if p == predicate]


def literal(term):
    m = re.match(r'"((?:[^"\\]|\\.)*)"', term)
    if not m:
        raise ValueError(f"{term} is not a literal")
    return m.group(1)


def scale_points(graph, param_uri):
    """[(label, value)] of a parameter's lv2:scalePoint nodes, lowest value first (the order
    hosts list them in)."""
    points = []
    for node in objects(graph, f"<{param_uri}>", LV2_CORE + "scalePoint"):
        labels, values = objects(graph, node, RDFS + "label"), objects(graph, node, RDF + "value")
        if len(labels) != 1 or len(values) != 1:
            raise ValueError(f"{param_uri}: a scale point without exactly one label and one value")
        points.append((literal(labels[0]), float(literal(values[0]))))
    return sorted(points, key=lambda p: p[1])


def datatype(term):
    m = re.match(r'"(?:[^"\\]|\\.)*"\^\^(<[^>]+>)$', term)
    return m.group(1) if m else None


def description_problems(bundle):
    """What LV2 tools check in the description beyond the schema: every parameter whose range is
    atom:Float has exactly one minimum, maximum and default, each a float literal, and the
    plug-in names its licence."""
    out = []
    graph = statements(os.path.join(bundle, "dsp.ttl"))
    parameters_seen = 0
    for subject, statements_of in graph.items():
        if (RDF + "type", f"<{LV2_CORE}Parameter>") not in statements_of:
            continue
        parameters_seen += 1
        if objects(graph, subject, RDFS + "range") != [f"<{ATOM_FLOAT}>"]:
            out.append(f"LV2: {subject} is a parameter without the range atom:Float")
            continue
        for key in ("minimum", "maximum", "default"):
            values = objects(graph, subject, LV2_CORE + key)
            if len(values) != 1:
                out.append(f"LV2: {subject} has {len(values)} lv2:{key} values, expected one")
            elif datatype(values[0]) not in FLOAT_TYPES:
                out.append(f"LV2: {subject}'s lv2:{key} {values[0]} is not a float literal")
    if parameters_seen == 0:
        out.append("LV2: the description has no lv2:Parameter")
    licences = objects(graph, f"<{EXPECTED_URI}>", DOAP_LICENSE)
    if licences != [f"<{LICENCE_URI}>"]:
        out.append(f"LV2: the plug-in names the licences {licences}, expected <{LICENCE_URI}>")
    return out


def _number(graph, param_uri, key):
    found = objects(graph, f"<{param_uri}>", LV2_CORE + key)
    return float(literal(found[0])) if len(found) == 1 else None


def choice_problems(bundle, catalogue, env):
    """Every switch and choice: its scale points are in the units of its range and default (the
    value of step i is minimum + i), and a host that sends a point's value puts the plug-in on
    the step that point names."""
    out = []
    graph = statements(os.path.join(bundle, "dsp.ttl"))
    requests, expected = [], []
    for p in catalogue:
        texts = p.get("stepTexts")
        if not texts:
            continue
        uri = f"{EXPECTED_URI}:{p['id']}"
        points = scale_points(graph, uri)
        low, high, default = (_number(graph, uri, k) for k in ("minimum", "maximum", "default"))
        if sorted(label for label, _ in points) != sorted(texts):
            out.append(f"LV2: {p['id']} has the scale points {[l for l, _ in points]}, expected {texts}")
            continue
        for label, value in points:
            step = texts.index(label)
            if value != low + step:
                out.append(f"LV2: {p['id']}'s scale point {label!r} has the value {value:g}; in the units of "
                           f"its range {low:g}..{high:g} (default {default:g}) {label!r} is {low + step:g}")
            requests.append([uri, value])
            expected.append((p["id"], label, value, p["min"] + step))
        if default not in [v for _, v in points]:
            out.append(f"LV2: {p['id']}'s default {default:g} is none of its scale points")

    host = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lv2_host.py"),
                           bundle, EXPECTED_URI], input=json.dumps(requests), env=env,
                          capture_output=True, text=True, timeout=300)
    if host.returncode != 0:
        return out + [f"LV2: the test host failed: {host.stderr.strip()[-600:]}"]
    for (pid, label, value, want), saved in zip(expected, json.loads(host.stdout)):
        got = plugin_state.decode_blob(base64.b64decode(saved), "the LV2 state")["params"].get(pid)
        if got != want:
            out.append(f"LV2: a host that sends {pid}'s scale point {label!r} ({value:g}) puts the plug-in "
                       f"on {got}, expected {want:g}")
    return out
