#!/usr/bin/env bash
# The checks that follow the release and sanitizer suites of `bootstrap.sh test`:
#   1. the plug-in in a real host: Ardour 7, headless, with the VST3 and LV2 from build/release;
#      what the binaries export; both in one process of our own host (tools/two-format-host);
#   2. the window in a real display (Xvfb): the standalone app driven by real input events, the
#      LV2 editor in jalv, the editor opened and closed while audio runs; screenshots of every
#      step land in build/release/gui-artefacts;
#   3. the thread tests (suites named *Threads) under ThreadSanitizer, in build/tsan;
#   4. every fuzz target for a bounded time from its seed corpus, in build/fuzz (clang).
# Each stage reports its duration. Usage: scripts/more-tests.sh <repo-root>
# Assumes build/release holds the plug-in and the tools (bootstrap.sh test builds them first).
set -euo pipefail

root="$(cd "${1:?usage: scripts/more-tests.sh <repo-root>}" && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
fuzz_seconds="${TW_FUZZ_SECONDS:-20}"
builds="${TW_BUILD_ROOT:-$root/build}"   # where release, tsan and fuzz live

# Every program these stages run comes from bootstrap.sh's install step (its test_packages).

stage_started=0
stage() { echo "==> $1"; stage_started=$SECONDS; }
stage_done() { echo "==> $1 took $((SECONDS - stage_started)) s"; }

# ---------------------------------------------------------------------------------------------
stage "host tests: Ardour 7 with the VST3 and the LV2, both in one process"
# Built here only: our own host compiles JUCE's plug-in hosting modules a second time.
cmake --build "$builds/release" -j "$jobs" --target two-format-host
timeout --kill-after=30 900 python3 "$root/tests/host/run_host_tests.py" --build "$builds/release"
stage_done "host tests"

# ---------------------------------------------------------------------------------------------
stage "the window in a real display: the standalone app, the LV2 editor in jalv"
# Debian's own interpreter, which has python3-xlib, whatever else comes first on PATH.
timeout --kill-after=30 900 /usr/bin/python3 "$root/tests/gui/run_gui_tests.py" --build "$builds/release"
stage_done "window tests"

# ---------------------------------------------------------------------------------------------
stage "thread tests under ThreadSanitizer"
tsan="$builds/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DTW_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTW_BUILD_PLUGIN=OFF -DTW_BUILD_BENCHMARKS=OFF -DTW_BUILD_TOOLS=OFF > "$tsan.configure.log" 2>&1 \
    || { cat "$tsan.configure.log"; exit 1; }
cmake --build "$tsan" -j "$jobs" --target tw_tests
# setarch -R: ThreadSanitizer maps its shadow memory at fixed addresses, which a kernel with
# high address-space randomisation may already have handed out.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    timeout --kill-after=30 900 setarch "$(uname -m)" -R "$tsan/tw_tests" --gtest_filter='*Threads.*'
stage_done "thread tests under ThreadSanitizer"

# ---------------------------------------------------------------------------------------------
stage "fuzz targets, ${fuzz_seconds} s each"
fuzz="$builds/fuzz"
cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DTW_BUILD_FUZZERS=ON -DTW_SANITIZE=address,undefined \
    -DTW_BUILD_PLUGIN=OFF -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCHMARKS=OFF -DTW_BUILD_TOOLS=OFF \
    > "$fuzz.configure.log" 2>&1 || { cat "$fuzz.configure.log"; exit 1; }
cmake --build "$fuzz" -j "$jobs"

# shellcheck source=../fuzz/run-options.sh
. "$root/fuzz/run-options.sh"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tw-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
failed=()
for source in "$root"/fuzz/fuzz_*.cpp; do
    target="$(basename "$source" .cpp)"
    seeds="$root/fuzz/corpus/${target#fuzz_}"
    corpus="$scratch/$target/corpus"
    mkdir -p "$corpus" "$scratch/$target/artifacts"
    # The fuzzer adds what it finds to its corpus: work on a copy so the repository stays as is.
    [ -d "$seeds" ] && cp -R "$seeds/." "$corpus/"
    echo "--> $target"
    # Anything the targets write goes into the scratch folder, never into the user's folders.
    if ! HOME="$scratch/$target" XDG_CONFIG_HOME="$scratch/$target/config" XDG_CACHE_HOME="$scratch/$target/cache" \
        ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        timeout --kill-after=30 $((fuzz_seconds + 120)) "$fuzz/$target" "$corpus" \
            -max_total_time="$fuzz_seconds" $(fuzz_options "$root" "$target") \
            -print_final_stats=1 -artifact_prefix="$scratch/$target/artifacts/" \
            > "$scratch/$target/log" 2>&1; then
        tail -n 60 "$scratch/$target/log"
        mkdir -p "$fuzz/findings/$target"
        cp -R "$scratch/$target/artifacts/." "$fuzz/findings/$target/" 2>/dev/null || true
        echo "--> $target FAILED; the input that failed is kept in $fuzz/findings/$target"
        failed+=("$target")
    else
        grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$scratch/$target/log" | tr '\n' ' '
        echo
    fi
done
stage_done "fuzz targets"
if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzz targets that failed: ${failed[*]}" >&2
    exit 1
fi
