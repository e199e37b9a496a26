#!/usr/bin/env bash
# A quick check of the VST3 build in a real host, headless Ardour 7: indexes the bundle, creates
# a session with one MIDI track playing the plug-in (fed note 36 every half second by a small
# Lua DSP script), prints what the host sees (plug-in name, parameter count, presets), then
# exports two seconds in a second process and measures the WAV with sox.
# Usage: tests/host/smoke/ardour-vst3-smoke.sh <build-dir>
# Needs: ardour (Debian's Ardour 7), sox. Everything it writes stays in a temporary folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: ardour-vst3-smoke.sh <build-dir>}" && pwd)"
bundle="$build/TalvenKickRumble_artefacts/Release/VST3/Talven Kick Rumble.vst3"
[ -d "$bundle" ] || { echo "missing: $bundle" >&2; exit 1; }

work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" VST3_PATH="$work/vst3"
unset DISPLAY
mkdir -p "$HOME" "$VST3_PATH" "$XDG_CONFIG_HOME/ardour7/scripts"
ln -s "$bundle" "$VST3_PATH/"
cp "$here/kick-notes.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

# Headless Ardour never scans by itself.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$VST3_PATH/$(basename "$bundle")"
uid="$(grep -ho 'uid="[0-9A-F]*"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i | head -1 | cut -d'"' -f2)"
[ -n "$uid" ] || { echo "Ardour's scanner did not index the bundle" >&2; exit 1; }
echo "CLASS_ID $uid"

{
    echo "session_dir = '$work/session'"
    echo "session_name = 'smoke'"
    echo "plugin_uid = '$uid'"
    cat "$here/create-session.lua"
} > "$work/create.lua"
timeout 120 ardour7-lua "$work/create.lua" > "$work/create.log" 2>&1 || { cat "$work/create.log"; exit 1; }
grep -E "^(PLUGIN|PARAMETER_COUNT|FIRST_LAST|PROGRAM_|SAVED)" "$work/create.log"

# Ardour 7.3's Lua cannot set the session range, which is what ardour7-export renders: give the
# saved session one of two seconds (positions in superclock units, 282240000 per second).
sed -i 's#<Locations/>#<Locations><Location id="9001" name="session" start="a0" end="a564480000" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>#' \
    "$work/session/smoke.ardour"
grep -q IsSessionRange "$work/session/smoke.ardour" || { echo "could not set the session range" >&2; exit 1; }

timeout 120 ardour7-export -b float -o "$work/out.wav" "$work/session" smoke > "$work/export.log" 2>&1 \
    || { cat "$work/export.log"; exit 1; }
echo "EXPORT"
sox "$work/out.wav" -n stat 2>&1 | grep -E 'Length|Maximum amplitude|RMS +amplitude'
# Where the kicks start: the first sample louder than -40 dBFS in each quarter second (the
# sequencer plays the default pattern on the beats, the note script on the off-beats).
sox "$work/out.wav" -t dat - 2>/dev/null | awk 'NR > 2 && !done[int($1 * 4)] && ($2 > 0.01 || $2 < -0.01) {
    done[int($1 * 4)] = 1; printf "ONSET %.5f s\n", $1 }'
