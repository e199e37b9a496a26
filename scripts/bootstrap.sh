#!/usr/bin/env bash
# Installs what a fresh Debian machine is missing, builds, and runs either the product
# (`main`) or the whole test suite (`test`). README commands 1 and 2 call this script.
set -euo pipefail

mode="${1:-}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

case "$mode" in
    main|test) ;;
    *) echo "usage: scripts/bootstrap.sh main|test" >&2; exit 2 ;;
esac

# ---------------------------------------------------------------------------------------------
# Packages
build_packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libmpg123-dev zlib1g-dev libpng-dev libjpeg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev fonts-dejavu-core
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl1-mesa-dev
    libgtest-dev libbenchmark-dev
)
# libjack-jackd2-dev: the JACK headers JUCE's JACK support compiles against (libjack itself is
# loaded when the standalone app starts).
build_packages+=(libjack-jackd2-dev)
# clang: the fuzz targets; Ardour and lilv-utils: the plug-ins in a real host; python3 and
# sox: readers of the exported WAV files that share no code with JUCE.
test_packages=(clang python3 sox ardour lilv-utils)
# sordi: the LV2 bundle's RDF statements as a host's LV2 library (serd) parses them.
test_packages+=(sordi)
# libclang-rt-dev: clang's libFuzzer and sanitizer runtimes, only recommended by clang.
test_packages+=(libclang-rt-dev)
# The window in a real display: Xvfb, real input events (xdotool), screenshots (imagemagick),
# window trees (x11-utils); jalv's GTK front end and a private JACK server (jackd2) show the
# LV2 editor; python3-xlib closes a window the way a window manager does and speaks the X
# drag-and-drop protocol at both ends of a drag; gdb writes the threads of a host that does not
# end into the artefacts.
test_packages+=(xvfb xdotool imagemagick x11-utils jalv jackd2 python3-xlib gdb)
# lame: the MP3 the window tests drag onto the sample zone, encoded at test time (sox makes the WAV).
test_packages+=(lame)
# python3-jack-client: records the standalone app's JACK outputs and sends it JACK MIDI notes.
test_packages+=(python3-jack-client)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "==> installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# ---------------------------------------------------------------------------------------------
# Builds
configure_and_build() {  # folder, cmake options...
    local dir="$1"; shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
    cmake --build "$dir" -j "$jobs"
}

# A stage script runs through bash, so a lost run bit cannot skip it; one that is missing fails
# the command rather than letting it report success for checks it never made.
run_stage_script() {  # script name in scripts/, arguments...
    local script="$root/scripts/$1"; shift
    [ -f "$script" ] || { echo "==> missing stage script: $script" >&2; exit 1; }
    bash "$script" "$@"
}

run_tests() {  # folder, label
    echo "==> tests: $2"
    ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

mkdir -p "$root/build"

if [ "$mode" = main ]; then
    install_missing "${build_packages[@]}"
    configure_and_build "$root/build/release" -DCMAKE_BUILD_TYPE=Release
    run_stage_script after-main-build.sh "$root/build/release"
    exit 0
fi

install_missing "${build_packages[@]}" "${test_packages[@]}"

# 1. Release build of everything, and the suite against it. Test builds fail on any warning.
configure_and_build "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DTW_WARNINGS_AS_ERRORS=ON
run_tests "$root/build/release" "release"
# The benchmarks once, briefly: timings are not checked, but a crash (on exit too) fails here.
echo "==> benchmarks: one short run"; "$root/build/release/tw_bench" --benchmark_min_time=0.01

# 2. The suite again in a debug build with AddressSanitizer and UndefinedBehaviorSanitizer;
#    debug builds also turn every JUCE assertion into a test failure.
configure_and_build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=address,undefined \
    -DTW_BUILD_PLUGIN=OFF -DTW_BUILD_BENCHMARKS=OFF -DTW_BUILD_TOOLS=OFF -DTW_WARNINGS_AS_ERRORS=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests "$root/build/asan" "address + undefined behaviour sanitizers"

# 3. The suite once more, built for x86-64-v3 (AVX2, fused multiply-add): the sound must not
#    depend on the instructions the compiler picks. Only the suite is built. A CPU without
#    those instructions cannot run it, and the log says the stage was skipped and why.
v3_cpu_flags=(avx avx2 bmi1 bmi2 f16c fma abm movbe xsave)
cpu_flags=" $(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2) "
lacking=()
for flag in "${v3_cpu_flags[@]}"; do [[ "$cpu_flags" == *" $flag "* ]] || lacking+=("$flag"); done
if [ "${#lacking[@]}" -eq 0 ]; then
    configure_and_build "$root/build/x86-64-v3" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS=-march=x86-64-v3 -DCMAKE_CXX_FLAGS=-march=x86-64-v3 \
        -DTW_BUILD_PLUGIN=OFF -DTW_BUILD_BENCHMARKS=OFF -DTW_BUILD_TOOLS=OFF -DTW_WARNINGS_AS_ERRORS=ON
    run_tests "$root/build/x86-64-v3" "release built for x86-64-v3"
else
    echo "==> SKIPPED: the suite built for x86-64-v3; this CPU lacks: ${lacking[*]}"
fi

run_stage_script more-tests.sh "$root"

echo "==> all tests passed"
