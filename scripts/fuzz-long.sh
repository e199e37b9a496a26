#!/usr/bin/env bash
# A long fuzz run, apart from CI (whose fuzz stage in more-tests.sh gives each target 20 s):
# every fuzz target, or the ones named, for SECONDS each (default 1500), from the seed corpora,
# with the same dictionaries and limits (fuzz/run-options.sh). Targets run one after another on
# one core each. Findings stay in build/fuzz/long/<target>/artifacts and the grown corpus in
# build/fuzz/long/<target>/corpus: copy inputs worth keeping into fuzz/corpus/<target>/.
# Usage: scripts/fuzz-long.sh [SECONDS] [fuzz_TARGET...]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-1500}"
shift || true
fuzz="${TW_BUILD_ROOT:-$root/build}/fuzz"

cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DTW_BUILD_FUZZERS=ON -DTW_SANITIZE=address,undefined \
    -DTW_BUILD_PLUGIN=OFF -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCHMARKS=OFF -DTW_BUILD_TOOLS=OFF > "$fuzz.configure.log"
cmake --build "$fuzz" -j "$(nproc 2>/dev/null || echo 2)"

. "$root/fuzz/run-options.sh"
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || for source in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done

status=0
for target in "${targets[@]}"; do
    work="$fuzz/long/$target"
    mkdir -p "$work/corpus" "$work/artifacts" "$work/home"
    seeds="$root/fuzz/corpus/${target#fuzz_}"
    echo "==> $target for $seconds s"
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" \
        ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$fuzz/$target" "$work/corpus" $([ -d "$seeds" ] && echo "$seeds") -max_total_time="$seconds" \
        $(fuzz_options "$root" "$target") -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        > "$work/log" 2>&1 || { status=1; tail -n 40 "$work/log"; echo "==> $target FAILED: see $work/artifacts"; }
done
exit "$status"
