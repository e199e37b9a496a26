#!/usr/bin/env bash
# Runs after the main build (scripts/bootstrap.sh main): installs the VST3 and LV2 bundles for
# the current user and starts the standalone app when there is a display.
# Usage: scripts/after-main-build.sh <build-dir>
set -euo pipefail

build="${1:?usage: scripts/after-main-build.sh <build-dir>}"
artefacts="$build/TalvenKickRumble_artefacts/Release"
name="Talven Kick Rumble"
vst3="$artefacts/VST3/$name.vst3"
lv2="$artefacts/LV2/$name.lv2"
app="$artefacts/Standalone/$name"

for f in "$vst3" "$lv2" "$app"; do
    [ -e "$f" ] || { echo "missing: $f (was the plug-in target built?)" >&2; exit 1; }
done

# Replace any older copy whole, so files dropped from a bundle do not linger.
install_bundle() {  # bundle, destination folder
    local dest="$2/$(basename "$1")"
    mkdir -p "$2"
    rm -rf "$dest"
    cp -R "$1" "$dest"
    echo "==> installed $dest"
}

install_bundle "$vst3" "$HOME/.vst3"
install_bundle "$lv2" "$HOME/.lv2"

# A demo render with the command-line tool, display or not: one hit and a four-bar loop of a
# factory kick, into build/demo (never the user's Documents).
kickrender="$build/kickrender"
demo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/demo"
if [ -x "$kickrender" ]; then
    rm -rf "$demo"
    echo "==> demo render into $demo"
    "$kickrender" hit loop --preset "Berghain Rumble" --bpm 128 --out-dir "$demo" \
        || echo "    the demo render failed" >&2
fi

if [ -n "${DISPLAY:-}" ]; then
    echo "==> starting the standalone app"
    "$app" &
    disown || true
else
    echo "==> no display: the standalone app was not started"
    echo "    standalone app: $app"
    echo "    VST3 plug-in:   $HOME/.vst3/$name.vst3"
    echo "    LV2 plug-in:    $HOME/.lv2/$name.lv2"
    echo "    Load \"$name\" as an instrument in your DAW, or start the app on a desktop."
fi
