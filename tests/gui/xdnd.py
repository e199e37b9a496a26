"""Both ends of the X drag-and-drop protocol (XDND) as file managers and DAWs speak it, for the
window tests: a drop target, a window that takes a drop of files and reports what it received,
and a drag source, a window that drags files onto whatever window the pointer is over. Each one
runs as a process of its own and writes what happens to it as JSON lines into a report file:

    python3 xdnd.py target REPORT X Y W H
    python3 xdnd.py source REPORT X Y W H FILE...

Neither moves the pointer: the test does, with xdotool, as a hand would. Python's Xlib
(Debian's python3-xlib) speaks the X protocol; the X server is the one in $DISPLAY."""

import hashlib
import json
import os
import select
import subprocess
import sys
import time
import urllib.parse

VERSION = 5                  # the newest XDND version; a peer's XdndAware may ask for less
LIFETIME_S = 120             # a helper the test forgot never outlives its display for long


def file_uri(path):
    return "file://" + urllib.parse.quote(os.path.abspath(path))


def uri_path(uri):
    return urllib.parse.unquote(urllib.parse.urlparse(uri).path)


def file_facts(path):
    """What a receiver sees of a file at the moment of the drop."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        return {"path": path, "error": str(e)}
    return {"path": path, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()}


class Window:
    """A plain top-level window of its own X connection, with the atoms XDND uses."""

    def __init__(self, report_path, geometry, title, event_mask):
        from Xlib import X, display
        self.X = X
        self.report_file = open(report_path, "a")
        self.d = display.Display()
        screen = self.d.screen()
        self.root = screen.root
        x, y, w, h = geometry
        self.window = self.root.create_window(x, y, w, h, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                              background_pixel=screen.black_pixel, event_mask=event_mask)
        self.window.set_wm_name(title)
        self.atom = {name: self.d.intern_atom(name) for name in (
            "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished",
            "XdndSelection", "XdndTypeList", "XdndActionCopy", "text/uri-list", "TW_XDND_DATA")}
        self.deadline = time.monotonic() + LIFETIME_S

    def map(self):
        self.window.map()
        self.d.sync()
        self.report("ready", window=self.window.id)

    def report(self, event, **facts):
        self.report_file.write(json.dumps(dict(facts, event=event)) + "\n")
        self.report_file.flush()

    def next_event(self):
        """The next X event, waiting on the connection's socket; None once the lifetime is over."""
        while not self.d.pending_events():
            remaining = self.deadline - time.monotonic()
            if remaining <= 0:
                self.report("timeout")
                return None
            select.select([self.d], [], [], remaining)
        return self.d.next_event()

    def send(self, to, kind, *values):
        """An XDND client message: l[0] is always the sender's window."""
        from Xlib.protocol import event
        data = [self.window.id] + list(values)
        message = event.ClientMessage(window=to, client_type=self.atom[kind], data=(32, data + [0] * (5 - len(data))))
        to.send_event(message, event_mask=0)
        self.d.flush()

    def resource(self, ident):
        return self.d.create_resource_object("window", ident)

    def name(self, atom):
        return self.d.get_atom_name(atom) if atom else None


# -------------------------------------------------------------------------------------------------
def run_target(report_path, geometry):
    """Accepts a copy of files anywhere in the window; on the drop, asks for the file list, reads
    every file as a DAW would at that moment, reports it and ends."""
    from Xlib import X, Xatom
    w = Window(report_path, geometry, "XDND target", X.PropertyChangeMask)
    w.window.change_property(w.atom["XdndAware"], Xatom.ATOM, 32, [VERSION])
    w.map()
    source = None
    while True:
        e = w.next_event()
        if e is None:
            return 1
        if e.type == X.ClientMessage:
            kind = w.name(e.client_type)
            l = e.data[1]
            if kind == "XdndEnter":
                source = w.resource(l[0])
                types = [w.name(t) for t in l[2:5] if t]
                if l[1] & 1:
                    listed = source.get_full_property(w.atom["XdndTypeList"], Xatom.ATOM)
                    types = [w.name(t) for t in (listed.value if listed else [])]
                w.report("enter", source=l[0], version=l[1] >> 24, types=types)
            elif kind == "XdndPosition" and source is not None:
                w.send(source, "XdndStatus", 1 | 2, 0, 0, w.atom["XdndActionCopy"])
                w.report("position", x=l[2] >> 16, y=l[2] & 0xFFFF, action=w.name(l[4]))
            elif kind == "XdndLeave":
                w.report("leave")
                source = None
            elif kind == "XdndDrop" and source is not None:
                w.report("drop")
                w.window.convert_selection(w.atom["XdndSelection"], w.atom["text/uri-list"], w.atom["TW_XDND_DATA"],
                                           l[2] or X.CurrentTime)
                w.d.flush()
        elif e.type == X.SelectionNotify and source is not None:
            data = None
            if e.property != X.NONE:
                prop = w.window.get_full_property(e.property, X.AnyPropertyType)
                data = prop.value if prop else None
            if isinstance(data, bytes):
                data = data.decode("utf-8", errors="replace")
            uris = [line for line in (data or "").replace("\r\n", "\n").split("\n") if line and not line.startswith("#")]
            w.report("received", uris=uris, files=[file_facts(uri_path(u)) for u in uris])
            w.send(source, "XdndFinished", 1 if uris else 0, w.atom["XdndActionCopy"] if uris else 0)
            return 0


# -------------------------------------------------------------------------------------------------
def run_source(report_path, geometry, paths):
    """Drags `paths` from the moment button 1 is pressed in the window until it is let go: enter,
    positions answered by status, and a drop only where the last status accepted it (otherwise a
    leave), then the file list to whoever asks for it, until the target says it has finished."""
    from Xlib import X, Xatom
    w = Window(report_path, geometry, "XDND source",
               X.ButtonPressMask | X.ButtonReleaseMask | X.ButtonMotionMask | X.PointerMotionMask)
    uri_list = "".join(file_uri(p) + "\r\n" for p in paths).encode()
    w.window.change_property(w.atom["XdndTypeList"], Xatom.ATOM, 32, [w.atom["text/uri-list"]])
    w.map()

    state = {"pressed": False, "target": None, "version": 0, "waiting": False, "accepted": False, "moved": None}

    def aware_version(window):
        try:
            prop = window.get_full_property(w.atom["XdndAware"], X.AnyPropertyType)
        except Exception:                       # the window went away while we asked
            return None
        return int(prop.value[0]) if prop and len(prop.value) else None

    def target_under_pointer():
        """The deepest window under the pointer that announces XDND, from the root down."""
        window = w.root
        while True:
            child = window.query_pointer().child
            if not child or child == X.NONE or child.id == w.window.id:
                return None, None
            version = aware_version(child)
            if version is not None:
                return child, version
            window = child

    def send_position(x, y, when):
        w.send(state["target"], "XdndPosition", 0, (x << 16) | y, when, w.atom["XdndActionCopy"])
        state["waiting"], state["moved"] = True, None

    while True:
        e = w.next_event()
        if e is None:
            return 1
        if e.type == X.ButtonPress and e.detail == 1:
            w.window.set_selection_owner(w.atom["XdndSelection"], e.time)
            state["pressed"] = True
            w.report("pressed", x=e.root_x, y=e.root_y)
        elif e.type == X.MotionNotify and state["pressed"]:
            target, version = target_under_pointer()
            current = state["target"]
            if (target.id if target else None) != (current.id if current else None):
                if current is not None:
                    w.send(current, "XdndLeave")
                    w.report("leave", target=current.id)
                state.update(target=target, waiting=False, accepted=False)
                if target is not None:
                    state["version"] = min(VERSION, version)
                    w.send(target, "XdndEnter", state["version"] << 24, w.atom["text/uri-list"])
                    w.report("enter", target=target.id, version=state["version"])
            if state["target"] is not None:
                if state["waiting"]:
                    state["moved"] = (e.root_x, e.root_y, e.time)     # sent once the status comes
                else:
                    send_position(e.root_x, e.root_y, e.time)
        elif e.type == X.ClientMessage and w.name(e.client_type) == "XdndStatus":
            l = e.data[1]
            state["waiting"], state["accepted"] = False, bool(l[1] & 1)
            w.report("status", target=l[0], accepted=state["accepted"], action=w.name(l[4]))
            if state["moved"] and state["target"] is not None and state["pressed"]:
                send_position(*state["moved"])
        elif e.type == X.SelectionRequest:
            requestor = w.resource(e.requestor)
            prop = e.property or e.target
            served = e.target == w.atom["text/uri-list"]
            if served:
                requestor.change_property(prop, e.target, 8, uri_list)
            from Xlib.protocol import event
            requestor.send_event(event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                                       target=e.target, property=prop if served else X.NONE),
                                 event_mask=0)
            w.d.flush()
            w.report("served", type=w.name(e.target), given=served)
        elif e.type == X.ButtonRelease and e.detail == 1 and state["pressed"]:
            state["pressed"] = False
            target = state["target"]
            if target is not None and state["accepted"]:
                w.send(target, "XdndDrop", 0, e.time)
                w.report("drop", target=target.id)
            else:
                if target is not None:
                    w.send(target, "XdndLeave")
                w.report("released", dropped=False)
                return 0
        elif e.type == X.ClientMessage and w.name(e.client_type) == "XdndFinished":
            l = e.data[1]
            w.report("finished", target=l[0], accepted=bool(l[1] & 1), action=w.name(l[2]))
            return 0


# -------------------------------------------------------------------------------------------------
class Helper:
    """One of the two ends above, run for the test on its display."""

    def __init__(self, role, env, report_path, geometry, files=()):
        self.report_path = report_path
        open(report_path, "w").close()
        self.log = open(report_path + ".log", "wb")
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), role, report_path] + [str(v) for v in geometry] + list(files),
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)

    def events(self, kind=None):
        with open(self.report_path) as f:
            found = [json.loads(line) for line in f if line.endswith("\n")]
        return [e for e in found if kind is None or e["event"] == kind]

    def last(self, kind):
        found = self.events(kind)
        return found[-1] if found else None

    def ended(self):
        return self.process.poll() is not None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)
        self.log.close()


def main(argv):
    role, report_path = argv[1], argv[2]
    geometry = tuple(int(v) for v in argv[3:7])
    if role == "target":
        return run_target(report_path, geometry)
    if role == "source":
        return run_source(report_path, geometry, argv[7:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
