"""Runs headless Ardour 7 in a private sandbox: HOME, the XDG folders and the plug-in search
paths point into one temporary folder, every process has a time limit and is killed with its
whole process group when it overruns, and each session script's report lines are parsed."""

import glob
import os
import shutil
import signal
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LUA_DIR = os.path.join(HERE, "ardour")
ARDOUR_LIB = "/usr/lib/ardour7"
EXPORT_PRESET = "0c4e7a9d-2b5f-4f3e-8a61-9e2d7c4b5a10"
NOTES_NAME = "TW Host Test Notes"


class HostError(Exception):
    pass


def run_bounded(cmd, env, timeout, log_path):
    """Runs cmd in its own process group; returns (exit code, output). Kills the group on
    timeout and raises."""
    with open(log_path, "w") as log:
        proc = subprocess.Popen(cmd, env=env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            code = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            raise HostError(f"{os.path.basename(cmd[-1])} did not finish within {timeout} s (log: {log_path})")
        finally:
            # Whatever the script started (Ardour's helper threads run in-process, but be sure).
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    with open(log_path, errors="replace") as f:
        return code, f.read()


class Sandbox:
    def __init__(self, root, vst3_dir, lv2_dir):
        self.root = root
        self.env = dict(os.environ)
        for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_DATA_HOME", "data"), ("XDG_STATE_HOME", "state"), ("TMPDIR", "tmp")):
            path = os.path.join(root, sub)
            os.makedirs(path, exist_ok=True)
            self.env[var] = path
        self.env.update({
            "VST3_PATH": vst3_dir,
            "LV2_PATH": lv2_dir + ":/usr/lib/lv2",
            "TW_LUA_DIR": LUA_DIR,
            "TW_NOTES_NAME": NOTES_NAME,
            "TW_EXPORT_PRESET": EXPORT_PRESET,
        })
        self.env.pop("DISPLAY", None)
        self.env.pop("JACK_DEFAULT_SERVER", None)
        export_dir = os.path.join(self.env["XDG_CONFIG_HOME"], "ardour7", "export")
        os.makedirs(export_dir, exist_ok=True)
        for name in ("tw-float.format", "tw-float.preset"):
            shutil.copy(os.path.join(LUA_DIR, name), export_dir)
        self.scripts = os.path.join(self.env["XDG_CONFIG_HOME"], "ardour7", "scripts")
        os.makedirs(self.scripts, exist_ok=True)

    def write_note_player(self, notes, length):
        with open(os.path.join(LUA_DIR, "notes.lua.in")) as f:
            text = f.read()
        table = ", ".join(f"{{{p}, {k}, {v}}}" for p, k, v in sorted(notes))
        text = text.replace("@NAME@", NOTES_NAME).replace("@NOTES@", table).replace("@LENGTH@", str(length))
        with open(os.path.join(self.scripts, "tw_host_notes.lua"), "w") as f:
            f.write(text)

    def index_vst3(self, bundle):
        """Headless Ardour never scans by itself: index the bundle, return its class id."""
        env = dict(self.env, LD_LIBRARY_PATH=ARDOUR_LIB)
        code, out = run_bounded([os.path.join(ARDOUR_LIB, "ardour-vst3-scanner"), "-q", "-f", bundle],
                                env, 60, os.path.join(self.root, "vst3-scan.log"))
        caches = glob.glob(os.path.join(self.env["XDG_CACHE_HOME"], "ardour7", "vst", "*.v3i"))
        for cache in caches:
            with open(cache) as f:
                text = f.read()
            if 'uid="' in text:
                return text.split('uid="', 1)[1].split('"', 1)[0]
        raise HostError(f"Ardour's VST3 scanner did not index {bundle} (exit {code}): {out.strip()[:400]}")

    def lua(self, script, settings, label, timeout=120, attempts=2):
        """Runs one session script; returns its report lines split on tabs. A crash of Ardour
        itself (no report end, no Lua error) is retried once; Lua errors are not."""
        env = dict(self.env, **{k: str(v) for k, v in settings.items()})
        for attempt in range(1, attempts + 1):
            log = os.path.join(self.root, f"{label}-{attempt}.log")
            started = time.monotonic()
            code, out = run_bounded(["ardour7-lua", os.path.join(LUA_DIR, script)], env, timeout, log)
            lines = [l.split("\t") if "\t" in l else l.split(" ", 1) for l in out.splitlines()]
            done = any(l and l[0] == "TW-DONE" for l in lines)
            errors = [l for l in out.splitlines() if l.startswith("Error:")]
            print(f"    {label}: Ardour ran {time.monotonic() - started:.1f} s, exit {code}")
            if done and code == 0:
                return [l for l in lines if l and l[0].startswith("TW-")]
            if errors:
                raise HostError(f"{label}: {errors[0]} (log: {log})")
            print(f"    {label}: Ardour stopped without finishing (exit {code}); "
                  f"last lines: {' | '.join(out.splitlines()[-3:])}")
        raise HostError(f"{label}: Ardour crashed {attempts} times (log: {log})")


def parameter_lines(report):
    """TW-PARAM lines as dicts, in host order."""
    out = []
    for l in report:
        if l[0] == "TW-PARAM":
            out.append({"index": int(l[1]), "name": l[2], "lower": float(l[3]), "upper": float(l[4]),
                        "normal": float(l[5]), "toggled": l[6] == "true", "value": float(l[9])})
    return out


def latency_of(report):
    for l in report:
        if l[0] == "TW-LATENCY":
            return int(l[1])
    return None
