# One GoogleTest binary for the whole suite, one file per area, run through CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB_RECURSE TW_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*.cpp")
add_executable(tw_tests ${TW_TEST_SOURCES})
target_link_libraries(tw_tests PRIVATE tw_core tw_test_support tw_warnings GTest::gtest)
target_compile_definitions(tw_tests PRIVATE TW_TEST_BINARY="$<TARGET_FILE:tw_tests>")

# The time limits only catch a hang. The longest renders take about four minutes in the debug
# sanitizer build on two busy cores (the suite's own parallel jobs and the rest of the
# machine), so the limits leave room for several times that.
gtest_discover_tests(tw_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    PROPERTIES TIMEOUT 1800)
