# Warnings for the project's own sources only: JUCE's module sources are compiled in tw_juce,
# and its headers are included as system headers.
set(TW_WARNING_FLAGS
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers
    # GCC notes that four doubles passed by value travel differently with and without AVX. The
    # engine's lane helpers are inline and flattened into the kernels tw::isa::dispatch runs, so
    # no call crosses the two conventions.
    -Wno-psabi)

# CI turns this on: the project builds without a single warning and is kept that way.
option(TW_WARNINGS_AS_ERRORS "Fail the build on any warning in the project's own sources" OFF)
if(TW_WARNINGS_AS_ERRORS)
    list(APPEND TW_WARNING_FLAGS -Werror)
endif()

add_library(tw_warnings INTERFACE)
target_compile_options(tw_warnings INTERFACE ${TW_WARNING_FLAGS})

function(tw_enable_warnings_on_sources)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${TW_WARNING_FLAGS})
endfunction()
