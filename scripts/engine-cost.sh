#!/usr/bin/env bash
# Instructions a fixed workload of tw_bench executes, counted by callgrind (repeatable where
# timings are not): per kick and per second of audio.
#   scripts/engine-cost.sh [build folder] [workload ...]
# Workloads: engineWorkload/default/64 (the default), engineWorkload/heavy/512,
# libraryWorkload/64, processorWorkload/idle/512, juceReverbWorkload/64, rumbleReverbWorkload/plain/64,
# ... (tw_bench --benchmark_list_tests=true lists them). TW_ENGINE_BASELINE=1 counts the engine's
# baseline code on a CPU that would run its x86-64-v3 code.
set -euo pipefail

build="${1:-build/release}"
shift || true
workloads=("$@")
[ "${#workloads[@]}" -gt 0 ] || workloads=(engineWorkload/default/64)

command -v valgrind >/dev/null || { echo "engine-cost: valgrind is not installed" >&2; exit 2; }
[ -x "$build/tw_bench" ] || { echo "engine-cost: no $build/tw_bench: build it first" >&2; exit 2; }

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for w in "${workloads[@]}"; do
    case "$w" in
        processor*) counted='*processWorkload*' ;;
        library*)   counted='*renderLibraryWorkload*' ;;
        *Reverb*)   counted='*renderReverbWorkload*' ;;
        *)          counted='*renderWorkload*' ;;
    esac
    HOME="$out" valgrind --tool=callgrind --callgrind-out-file="$out/cost" --toggle-collect="$counted" \
        "$build/tw_bench" --benchmark_filter="^$w/iterations:1\$" --benchmark_format=json >"$out/result.json" 2>"$out/log" \
        || { cat "$out/log" >&2; exit 1; }
    grep -q '"name"' "$out/result.json" || { echo "engine-cost: no workload named $w" >&2; exit 1; }
    python3 - "$w" "$out/cost" "$out/result.json" <<'PY'
import json, re, sys
name, cost, result = sys.argv[1:]
total = None
for line in open(cost):
    m = re.match(r"(?:summary|totals):\s+(\d+)", line)
    if m:
        total = int(m.group(1))
runs = json.load(open(result))["benchmarks"]
if total is None or not runs:
    sys.exit(f"engine-cost: {name}: no count (is the name right?)")
kicks, seconds = runs[0].get("kicks", 0), runs[0]["seconds"]
per_kick = f"{total / kicks / 1e6:8.2f} M/kick" if kicks else "       - M/kick"
print(f"{name:32s} {total / 1e6:10.1f} M  {per_kick}  {total / seconds / 1e6:8.2f} M/s of audio")
PY
done
