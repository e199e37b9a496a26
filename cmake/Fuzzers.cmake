# libFuzzer targets, one per file under fuzz/. Configure this build folder with clang and
# TW_SANITIZE=address,undefined; the top-level file adds -fsanitize=fuzzer-no-link everywhere.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TW_BUILD_FUZZERS needs clang (libFuzzer)")
endif()

file(GLOB TW_FUZZ_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/fuzz/*.cpp")
# What every target shares: a JUCE assertion is a finding.
file(GLOB TW_FUZZ_SUPPORT CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/fuzz/support/*.cpp")
foreach(src IN LISTS TW_FUZZ_SOURCES)
    get_filename_component(name "${src}" NAME_WE)
    add_executable(${name} "${src}" ${TW_FUZZ_SUPPORT})
    target_link_libraries(${name} PRIVATE tw_core tw_test_support tw_warnings)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()

# The audio path's target counts allocations and locks as the test binary does.
target_sources(fuzz_audio_path PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp")
