"""Reads what the standalone app keeps in JUCE's settings file: the plug-in state (JUCE's own
size-prefixed base64 of the binary XML blob) and the window position."""

import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))

import plugin_state                # noqa: E402

SETTINGS_NAME = "Talven Kick Rumble.settings"
_JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def settings_path(home):
    """Where JUCE's standalone wrapper keeps the file on Linux."""
    return os.path.join(home, ".config", SETTINGS_NAME)


def juce_base64_decode(text):
    """juce::MemoryBlock::fromBase64Encoding: "<byte count>.<digits>", six bits per digit,
    least significant bits first."""
    count, _, digits = text.partition(".")
    size = int(count)
    out = bytearray(size)
    bit = 0
    for ch in digits:
        value = _JUCE_BASE64.index(ch)
        for i in range(6):
            if value & (1 << i) and bit // 8 < size:
                out[bit // 8] |= 1 << (bit % 8)
            bit += 1
    return bytes(out)


def read_settings(home):
    """{name: value text} of the settings file; raises when it is missing or not XML."""
    root = ET.parse(settings_path(home)).getroot()
    if root.tag != "PROPERTIES":
        raise ValueError(f"settings root is {root.tag}")
    return {v.get("name"): v.get("val") for v in root.iter("VALUE")}


def saved_state(home):
    """The plug-in state saved at quit: {'root', 'presetName', 'sampleName', 'params'}."""
    values = read_settings(home)
    if not values.get("filterState"):
        raise ValueError("the settings file holds no plug-in state")
    return plugin_state.decode_blob(juce_base64_decode(values["filterState"]), settings_path(home))
