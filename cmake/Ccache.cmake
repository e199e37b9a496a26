# Use ccache when it is installed. JUCE stamps __DATE__/__TIME__ into a few files, so the
# cache only hits across fresh build folders with time macros ignored and paths made relative.
find_program(TW_CCACHE ccache)
if(TW_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(TW_CCACHE_LAUNCHER
        ${CMAKE_COMMAND} -E env
            CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
            CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
            CCACHE_NOHASHDIR=1
            ${TW_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${TW_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TW_CCACHE_LAUNCHER})
endif()
