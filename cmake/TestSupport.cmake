# What the test suite, the benchmarks and the fuzz targets share: the harness in tests/support
# and the invariant probes in tests/probes (run over fixed cases by the suite, over generated
# input by the fuzzers), included as "support/..." and "probes/...".
add_library(tw_test_support INTERFACE)
target_include_directories(tw_test_support INTERFACE "${CMAKE_SOURCE_DIR}/tests")
