"""What each plug-in binary exports to the host process that loads it, as `nm -D` lists it: its
format's entry points and nothing else, and no GNU-unique symbol (type `u`), which the dynamic
linker binds process-wide even for libraries opened privately. Anything more lets two binaries of
ours, or another JUCE plug-in, in one host call into each other's code."""

import glob
import os
import subprocess

# (format, the binary inside the bundle, the entry points the format's hosts look up)
BINARIES = [
    ("VST3", os.path.join("VST3", "Talven Kick Rumble.vst3", "Contents", "*-linux", "*.so"),
     {"GetPluginFactory", "ModuleEntry", "ModuleExit"}),
    ("LV2", os.path.join("LV2", "Talven Kick Rumble.lv2", "*.so"),
     {"lv2_descriptor", "lv2ui_descriptor"}),
]


def defined_symbols(binary):
    """[(type, name)] of the symbols the binary defines in its dynamic symbol table."""
    out = subprocess.run(["nm", "-D", "--defined-only", binary], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise ValueError(f"nm cannot read {binary}: {out.stderr.strip()[:300]}")
    symbols = []
    for line in out.stdout.splitlines():
        fields = line.split()
        if len(fields) >= 3:
            symbols.append((fields[1], fields[2]))
    return symbols


def problems(artefacts):
    out = []
    for label, pattern, entry_points in BINARIES:
        found = glob.glob(os.path.join(artefacts, pattern))
        if len(found) != 1:
            out.append(f"{label}: expected one binary matching {pattern}, found {found}")
            continue
        symbols = defined_symbols(found[0])
        names = {name for _, name in symbols}
        unique = sorted(name for kind, name in symbols if kind == "u")
        print(f"    {label}: {len(symbols)} defined dynamic symbols, {len(unique)} GNU-unique")
        if names != entry_points:
            extra, missing = sorted(names - entry_points), sorted(entry_points - names)
            out.append(f"{label}: exports {len(extra)} symbols beyond its entry points (first: {extra[:5]})"
                       + (f" and lacks {missing}" if missing else ""))
        if unique:
            out.append(f"{label}: {len(unique)} GNU-unique symbols (first: {unique[:5]})")
    return out
