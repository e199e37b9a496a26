"""The standalone app on a JACK system: a private JACK server on its dummy driver (no sound card),
and an ALSA device that is listed but cannot be opened, as on a machine whose card the JACK server
holds. With nothing saved the app must play through JACK: no "No audio device" notice, HIT moves
the scope and sounds at the app's JACK outputs, and a note from a JACK MIDI client sounds too.
What the app's outputs played is kept in the artefacts as a WAV file."""

import array
import copy
import os
import subprocess
import threading
import wave

import jack

import waiting
import xsession
from standalone_app import App, HIT_BUTTON, NOTICE_COLOUR, NOTICE_PROBE, SCOPE

APP_CLIENT = "Talven Kick Rumble"
MIDI_PORT = "Talven Kick Rumble MIDI:midi_in"
RATE, PERIOD = 48000, 256
SOUNDING = 0.05          # a peak above this is a kick
QUIET = 1e-3             # below this for a while is silence

# An ALSA device that is listed (so JUCE's first choice is ALSA) and cannot be opened.
HELD_CARD_ASOUNDRC = """pcm.heldcard {
    type hw
    card 7
    hint {
        show on
        description "Sound card held by the JACK server"
    }
}
"""


class JackServer:
    """jackd on the dummy driver under a name of its own, for as long as the `with` block runs."""

    def __init__(self, work, artefacts):
        self.name = f"tw-gui-{os.getpid()}"
        self.work, self.artefacts = work, artefacts

    def __enter__(self):
        self.log = open(os.path.join(self.artefacts, "standalone-jack-jackd.log"), "wb")
        self.process = subprocess.Popen(["jackd", "-n", self.name, "--no-realtime", "-d", "dummy",
                                         "-r", str(RATE), "-p", str(PERIOD)],
                                        stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        return self

    def client(self, name, timeout=20):
        def attempt():
            try:
                return jack.Client(name, no_start_server=True, servername=self.name)
            except jack.JackOpenError:
                return None
        client = waiting.until(attempt, timeout)
        if not client:
            raise xsession.XError(f"the JACK server {self.name} did not answer within {timeout} s")
        return client

    def __exit__(self, *exc):
        xsession.stop(self.process)
        self.log.close()


class Probe:
    """A JACK client that records two inputs and sends notes from a MIDI output."""

    def __init__(self, server):
        self.client = server.client("tw-gui-probe")
        self.inputs = [self.client.inports.register(f"in_{i}") for i in (1, 2)]
        self.notes_out = self.client.midi_outports.register("notes")
        self.lock = threading.Lock()
        self.recorded = [array.array("f"), array.array("f")]
        self.peaks = []            # (end frame, peak) per period
        self.frames = 0
        self.pending = []
        self.client.set_process_callback(self._process)
        self.client.activate()

    def _process(self, frames):
        self.notes_out.clear_buffer()
        with self.lock:
            pending, self.pending = self.pending, []
        for message in pending:
            self.notes_out.write_midi_event(0, message)
        peak = 0.0
        for port, recorded in zip(self.inputs, self.recorded):
            block = array.array("f", bytes(port.get_buffer()))
            recorded.extend(block)
            peak = max(peak, max((abs(v) for v in block), default=0.0))
        with self.lock:
            self.frames += frames
            self.peaks.append((self.frames, peak))

    def now(self):
        with self.lock:
            return self.frames

    def peak_since(self, frame):
        with self.lock:
            return max((p for end, p in self.peaks if end > frame), default=0.0)

    def send(self, *message):
        with self.lock:
            self.pending.append(bytes(message))

    def connect_to_app(self):
        for i, port in enumerate(self.inputs, start=1):
            self.client.connect(f"{APP_CLIENT}:out_{i}", port)
        self.client.connect(self.notes_out, MIDI_PORT)

    def app_ports(self):
        return {p.name for p in self.client.get_ports(f"^{APP_CLIENT}")}

    def wait_for_quiet(self, seconds=0.3, timeout=20):
        span = int(seconds * RATE)
        return waiting.until(lambda: self.now() > span and self.peak_since(self.now() - span) < QUIET, timeout)

    def wait_for_sound(self, since, timeout=10):
        return waiting.until(lambda: self.peak_since(since) > SOUNDING, timeout)

    def save(self, path):
        with self.lock:
            left, right = array.array("f", self.recorded[0]), array.array("f", self.recorded[1])
        pcm = array.array("h", (int(max(-1.0, min(1.0, v)) * 32767) for pair in zip(left, right) for v in pair))
        with wave.open(path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm.tobytes())

    def close(self):
        self.client.deactivate()
        self.client.close()


def scenario_standalone_on_jack(display, build, work, artefacts):
    label = "standalone-jack"
    binary = os.path.join(build, "TalvenKickRumble_artefacts", "Release", "Standalone", "Talven Kick Rumble")
    home = os.path.join(work, label)
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(HELD_CARD_ASOUNDRC)

    problems = []
    with JackServer(work, artefacts) as server:
        probe = Probe(server)
        on_jack = copy.copy(display)              # the same screen; the app finds the private server
        on_jack.env = dict(display.env, JACK_DEFAULT_SERVER=server.name)
        app = App(on_jack, binary, home, artefacts, label)
        try:
            wanted = {f"{APP_CLIENT}:out_1", f"{APP_CLIENT}:out_2"}
            if not waiting.until(lambda: wanted <= {p.name for p in probe.client.get_ports()}, 20):
                return [f"{label}: the app opened no JACK outputs (ports: {sorted(probe.app_ports())})"]
            start = app.shot("start")
            if xsession.colour_distance(start.pixel(*NOTICE_PROBE), xsession.hex_colour(NOTICE_COLOUR)) <= 24:
                problems.append(f"{label}: the 'No audio device' notice shows while the app plays through JACK")
            if not waiting.until(lambda: MIDI_PORT in {p.name for p in probe.client.get_ports()}, 20):
                return problems + [f"{label}: the app offers no JACK MIDI input ({MIDI_PORT})"]
            probe.connect_to_app()
            if not probe.wait_for_quiet():
                problems.append(f"{label}: the app's outputs are not silent before anything was played")

            before = probe.now()
            app.click(HIT_BUTTON)
            if not probe.wait_for_sound(before):
                problems.append(f"{label}: HIT did not sound at the app's JACK outputs")
            scope = app.shot_when("hit", lambda image: start.mean_difference(image, app.window_box(SCOPE)) >= 1.0)
            if start.mean_difference(scope, app.window_box(SCOPE)) < 1.0:
                problems.append(f"{label}: the scope did not move after HIT")

            if not probe.wait_for_quiet():
                problems.append(f"{label}: the kick after HIT did not die away")
            before = probe.now()
            probe.send(0x90, 36, 110)
            if not probe.wait_for_sound(before):
                problems.append(f"{label}: a note from a JACK MIDI client did not sound")
            probe.send(0x80, 36, 0)
            app.shot("note")
            app.quit()
        finally:
            app.kill()
            probe.save(os.path.join(artefacts, f"{label}-outputs.wav"))
            probe.close()
    return problems
