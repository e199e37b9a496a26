# TW_SANITIZE applies one sanitizer set to everything in this build folder, JUCE included,
# so that instrumented and uninstrumented code never mix.
if(TW_SANITIZE)
    set(TW_SANITIZERS "${TW_SANITIZE}")
    # Clang's "undefined" group checks float-to-integer conversions that overflow (a NaN or a
    # huge tempo or position cast to a step number); GCC's leaves them out unless asked.
    if(TW_SANITIZE MATCHES "undefined" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
       AND NOT TW_SANITIZE MATCHES "float-cast-overflow")
        string(APPEND TW_SANITIZERS ",float-cast-overflow")
    endif()
    set(TW_SANITIZE_FLAGS -fsanitize=${TW_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_compile_options(${TW_SANITIZE_FLAGS})
    add_link_options(${TW_SANITIZE_FLAGS})
endif()
