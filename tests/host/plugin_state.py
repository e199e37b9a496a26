"""Reads the instrument's own saved state out of an Ardour session file: the VST3 chunk holds
the VST3 preset stream, inside which the plug-in's binary XML blob ("VC2!") sits."""

import base64
import struct
import xml.etree.ElementTree as ET


def vst3_state(session_file):
    """{'presetName': ..., 'params': {id: plain value}} of the first VST3 processor."""
    root = ET.parse(session_file).getroot()
    for proc in root.iter("Processor"):
        if proc.get("type") == "vst3":
            chunk = proc.find("vst3/chunk")
            if chunk is None or not chunk.text:
                raise ValueError(f"{session_file}: the VST3 processor has no saved chunk")
            return decode_blob(base64.b64decode(chunk.text.strip()), session_file)
    raise ValueError(f"{session_file}: no VST3 processor")


def decode_blob(data, where):
    at = data.find(b"VC2!")
    if at < 0:
        raise ValueError(f"{where}: the plug-in state has no VC2! header")
    size = struct.unpack_from("<I", data, at + 4)[0]
    text = data[at + 8:at + 8 + size].rstrip(b"\0")
    root = ET.fromstring(text)
    return {
        "root": root.tag,
        "presetName": root.get("presetName"),
        "sampleName": root.get("sampleName"),
        "sampleData": root.get("sampleData"),
        "params": {p.get("id"): float(p.get("value")) for p in root.iter("PARAM")},
    }
