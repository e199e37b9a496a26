# Google Benchmark target: timing lives here, never in pass/fail tests.
find_package(benchmark REQUIRED)

file(GLOB_RECURSE TW_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
add_executable(tw_bench ${TW_BENCH_SOURCES})
# bench/BenchMain.cpp is the main: it runs JUCE for the whole run and shuts it down in time.
target_link_libraries(tw_bench PRIVATE tw_core tw_test_support tw_warnings benchmark::benchmark)
