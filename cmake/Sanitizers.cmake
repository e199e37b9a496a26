# TW_SANITIZE applies one sanitizer set to everything in this build folder, JUCE included,
# so that instrumented and uninstrumented code never mix.
if(TW_SANITIZE)
    set(TW_SANITIZE_FLAGS -fsanitize=${TW_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_compile_options(${TW_SANITIZE_FLAGS})
    add_link_options(${TW_SANITIZE_FLAGS})
endif()
