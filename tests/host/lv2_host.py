#!/usr/bin/env python3
"""A minimal LV2 host (ctypes, no audio device): loads the plug-in's binary from its bundle,
sends parameter values as patch:Set messages on the event input, the way a host's generic
controls do, runs a block after each, and reads the plug-in's saved state back.

Run as a child process (the plug-in brings its own framework and threads, and writes caches
under $HOME), with a JSON list of [property URI, value] on stdin:

    python3 lv2_host.py <bundle> <plugin URI> < requests.json

prints a JSON list with, for each request, the plug-in's saved state as a base64 text of the
framework's binary blob ("VC2!..."), which plugin_state.decode_blob reads."""

import base64
import ctypes as C
import json
import os
import sys

LV2 = "http://lv2plug.in/ns/"
ATOM = LV2 + "ext/atom#"
PATCH = LV2 + "ext/patch#"
URID_MAP = LV2 + "ext/urid#map"
OPTIONS = LV2 + "ext/options#options"
BOUNDED = LV2 + "ext/buf-size#boundedBlockLength"
MAX_BLOCK = LV2 + "ext/buf-size#maxBlockLength"
STATE_INTERFACE = LV2 + "ext/state#interface"

RATE = 48000.0
BLOCK = 256


class Feature(C.Structure):
    _fields_ = [("URI", C.c_char_p), ("data", C.c_void_p)]


MapFunc = C.CFUNCTYPE(C.c_uint32, C.c_void_p, C.c_char_p)


class UridMap(C.Structure):
    _fields_ = [("handle", C.c_void_p), ("map", MapFunc)]


class Option(C.Structure):
    _fields_ = [("context", C.c_uint32), ("subject", C.c_uint32), ("key", C.c_uint32),
                ("size", C.c_uint32), ("type", C.c_uint32), ("value", C.c_void_p)]


Instantiate = C.CFUNCTYPE(C.c_void_p, C.c_void_p, C.c_double, C.c_char_p, C.POINTER(C.POINTER(Feature)))
ConnectPort = C.CFUNCTYPE(None, C.c_void_p, C.c_uint32, C.c_void_p)
HandleOnly = C.CFUNCTYPE(None, C.c_void_p)
Run = C.CFUNCTYPE(None, C.c_void_p, C.c_uint32)
ExtensionData = C.CFUNCTYPE(C.c_void_p, C.c_char_p)


class Descriptor(C.Structure):
    _fields_ = [("URI", C.c_char_p), ("instantiate", Instantiate), ("connect_port", ConnectPort),
                ("activate", HandleOnly), ("run", Run), ("deactivate", HandleOnly),
                ("cleanup", HandleOnly), ("extension_data", ExtensionData)]


StoreFunc = C.CFUNCTYPE(C.c_int, C.c_void_p, C.c_uint32, C.c_void_p, C.c_size_t, C.c_uint32, C.c_uint32)
SaveFunc = C.CFUNCTYPE(C.c_int, C.c_void_p, StoreFunc, C.c_void_p, C.c_uint32, C.POINTER(C.POINTER(Feature)))


class StateInterface(C.Structure):
    _fields_ = [("save", SaveFunc), ("restore", C.c_void_p)]


class Urids:
    def __init__(self):
        self.ids = {}
        self.callback = MapFunc(lambda _handle, uri: self.map(uri.decode()))

    def map(self, uri):
        return self.ids.setdefault(uri, len(self.ids) + 1)


def _pad8(data):
    return data + b"\0" * (-len(data) % 8)


def patch_set(urids, prop_uri, value):
    """One atom:Sequence holding one patch:Set event at frame 0 (property, float value)."""
    u = urids.map
    body = bytes(C.c_uint32(0)) + bytes(C.c_uint32(u(PATCH + "Set")))
    body += _pad8(bytes((C.c_uint32 * 4)(u(PATCH + "property"), 0, 4, u(ATOM + "URID")))
                  + bytes(C.c_uint32(u(prop_uri))))
    body += _pad8(bytes((C.c_uint32 * 4)(u(PATCH + "value"), 0, 4, u(ATOM + "Float"))) + bytes(C.c_float(value)))
    obj = bytes((C.c_uint32 * 2)(len(body), u(ATOM + "Object"))) + body
    event = bytes(C.c_int64(0)) + obj
    return sequence(urids, _pad8(event))


def sequence(urids, events=b""):
    header = (C.c_uint32 * 4)(8 + len(events), urids.map(ATOM + "Sequence"), 0, 0)
    return bytes(header) + events


class Plugin:
    def __init__(self, bundle, uri):
        self.urids = Urids()
        binary = next(f for f in os.listdir(bundle) if f.endswith(".so"))
        self.lib = C.CDLL(os.path.join(bundle, binary))
        self.lib.lv2_descriptor.restype = C.POINTER(Descriptor)
        self.lib.lv2_descriptor.argtypes = [C.c_uint32]
        index = 0
        while True:
            d = self.lib.lv2_descriptor(index)
            if not d:
                raise RuntimeError(f"no plug-in {uri} in {binary}")
            if d.contents.URI.decode() == uri:
                self.desc = d.contents
                break
            index += 1

        self.map = UridMap(None, self.urids.callback)
        self.block = C.c_int32(BLOCK)
        self.options = (Option * 2)(Option(0, 0, self.urids.map(MAX_BLOCK), 4, self.urids.map(ATOM + "Int"),
                                           C.cast(C.pointer(self.block), C.c_void_p)), Option())
        self.features = [Feature(URID_MAP.encode(), C.cast(C.pointer(self.map), C.c_void_p)),
                         Feature(OPTIONS.encode(), C.cast(self.options, C.c_void_p)),
                         Feature(BOUNDED.encode(), None)]
        self.feature_list = (C.POINTER(Feature) * 4)(*[C.pointer(f) for f in self.features], None)
        self.handle = self.desc.instantiate(C.cast(C.pointer(self.desc), C.c_void_p), RATE,
                                            (bundle + "/").encode(), self.feature_list)
        if not self.handle:
            raise RuntimeError("the plug-in refused to instantiate")
        self._connect_ports()
        self.desc.activate(self.handle)

    def _connect_ports(self):
        # Ports as the bundle numbers them: four audio outputs, the event input and output,
        # then the latency, free-wheeling and enabled controls.
        self.audio = [(C.c_float * BLOCK)() for _ in range(4)]
        self.events_in = C.create_string_buffer(4096)
        self.events_out = C.create_string_buffer(65536)
        self.latency, self.freewheel, self.enabled = C.c_float(0), C.c_float(0), C.c_float(1)
        for i, buf in enumerate(self.audio):
            self.desc.connect_port(self.handle, i, C.cast(buf, C.c_void_p))
        self.desc.connect_port(self.handle, 4, C.cast(self.events_in, C.c_void_p))
        self.desc.connect_port(self.handle, 5, C.cast(self.events_out, C.c_void_p))
        for index, value in ((6, self.latency), (7, self.freewheel), (8, self.enabled)):
            self.desc.connect_port(self.handle, index, C.cast(C.pointer(value), C.c_void_p))

    def run(self, events):
        C.memmove(self.events_in, events, len(events))
        # An output sequence starts as an empty chunk of the buffer's capacity.
        out_header = (C.c_uint32 * 2)(len(self.events_out) - 8, self.urids.map(ATOM + "Chunk"))
        C.memmove(self.events_out, bytes(out_header), 8)
        self.desc.run(self.handle, BLOCK)

    def set_and_run(self, prop_uri, value):
        self.run(patch_set(self.urids, prop_uri, value))

    def saved_state(self):
        ptr = self.desc.extension_data(STATE_INTERFACE.encode())
        if not ptr:
            raise RuntimeError("the plug-in has no state interface")
        iface = C.cast(ptr, C.POINTER(StateInterface)).contents
        stored = []

        def store(_handle, _key, value, size, _type, _flags):
            stored.append(C.string_at(value, size).rstrip(b"\0").decode())
            return 0

        callback = StoreFunc(store)
        empty = (C.POINTER(Feature) * 1)(None)
        status = iface.save(self.handle, callback, None, 0, empty)
        if status != 0 or len(stored) != 1:
            raise RuntimeError(f"the state save returned {status} with {len(stored)} properties")
        return juce_base64_decode(stored[0])

    def close(self):
        self.desc.deactivate(self.handle)
        self.desc.cleanup(self.handle)


JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    """The framework's own base64 ("<byte count>.<digits>", six bits per digit, least significant
    bits first), as its state text holds the plug-in's binary blob."""
    count, _, digits = text.partition(".")
    number = 0
    for i, ch in enumerate(digits):
        number |= JUCE_BASE64.index(ch) << (6 * i)
    return number.to_bytes((6 * len(digits) + 7) // 8 or 1, "little")[:int(count)]


def main():
    bundle, uri = sys.argv[1], sys.argv[2]
    requests = json.load(sys.stdin)
    plugin = Plugin(bundle, uri)
    plugin.run(sequence(plugin.urids))
    results = []
    for prop_uri, value in requests:
        plugin.set_and_run(prop_uri, value)
        results.append(base64.b64encode(plugin.saved_state()).decode())
    plugin.close()
    json.dump(results, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
