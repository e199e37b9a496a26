# The libFuzzer options every run of a fuzz target uses, CI's short one and the long one
# (scripts/fuzz-long.sh). Source this file, then: fuzz_options <repo-root> <target>
# - a dictionary of the structure the target reads: XML for presets, states and the link file,
#   RIFF and AIFF chunks for sample files;
# - memory limits: any single allocation of 256 MB or more is a finding (a sample file or a
#   document never needs that much; hostile size fields ask for gigabytes), and so is a resident
#   size past 2 GB. AddressSanitizer reserves terabytes of shadow memory, so a limit on the
#   address space itself (ulimit -v) cannot be used in this build; these are its equivalent.
# - a run of one input past 10 s is a finding (a hang).
fuzz_options() {
    local root="$1" target="$2"
    echo "-rss_limit_mb=2048"
    echo "-malloc_limit_mb=256"
    echo "-timeout=10"
    case "${target#fuzz_}" in
        preset_file|state|link_file) echo "-dict=$root/fuzz/dict/xml.dict" ;;
        sample_file) echo "-dict=$root/fuzz/dict/riff.dict" ;;
    esac
}
