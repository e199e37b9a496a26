# tw_core: all of the product's code (engine, plug-in core, sound design, shared code,
# rendering, the editor and its drawing code) plus the JUCE modules, compiled once. The plug-in,
# the tests, the benchmarks and the tools all link it, so JUCE is built a single time per build
# folder and the window is tested headless like everything else.

set(TW_SRC "${CMAKE_SOURCE_DIR}/src")

file(GLOB_RECURSE TW_CORE_SOURCES CONFIGURE_DEPENDS
    "${TW_SRC}/engine/*.cpp"
    "${TW_SRC}/plugin/*.cpp"
    "${TW_SRC}/sound-design/*.cpp"
    "${TW_SRC}/shared/*.cpp"
    "${TW_SRC}/render/*.cpp"
    "${TW_SRC}/editor/*.cpp")
# standalone/app/ holds the app's entry point and is built into the app alone (Plugin.cmake).
file(GLOB TW_STANDALONE_CORE_SOURCES CONFIGURE_DEPENDS "${TW_SRC}/standalone/*.cpp")
list(APPEND TW_CORE_SOURCES ${TW_STANDALONE_CORE_SOURCES})

add_library(tw_core STATIC ${TW_CORE_SOURCES})
set_target_properties(tw_core PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Everything compiled here (our code and JUCE's) stays inside the binary it is linked into. A
# host that loads two binaries of ours, or another JUCE plug-in, must never bind one's calls to
# the other's code; GNU-unique symbols (static data of inline functions and templates) are bound
# process-wide even for libraries opened privately, so GCC is told not to emit them. The plug-in
# binaries also export only their entry points (Plugin.cmake).
set_target_properties(tw_core PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(tw_core PUBLIC $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)

target_include_directories(tw_core PUBLIC "${TW_SRC}")
# -isystem wins over -I in GCC and clang: JUCE's headers stay quiet in our own files.
target_include_directories(tw_core SYSTEM PRIVATE "${JUCE_MODULES_DIR}")
tw_enable_warnings_on_sources(${TW_CORE_SOURCES})

target_compile_definitions(tw_core PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # MPEG audio comes through libmpg123; JUCE's own MP3 reader is not safe on damaged files.
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    # The standalone app offers JACK (and PipeWire's JACK) beside ALSA. JUCE opens libjack
    # when the app starts, so nothing links it; only its headers are needed to build.
    JUCE_JACK=1
    JUCE_JACK_CLIENT_NAME="Talven Kick Rumble"
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>)

target_link_libraries(tw_core
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::TW_CODECS)

# Re-export the JUCE include paths and module definitions without re-exporting the module
# sources, so consumers see the headers but do not compile JUCE again. JUCE's headers are
# marked as system headers to keep their warnings out of our -Wall -Wextra builds.
target_include_directories(tw_core SYSTEM INTERFACE
    $<TARGET_PROPERTY:tw_core,INCLUDE_DIRECTORIES>)
target_compile_definitions(tw_core INTERFACE
    $<TARGET_PROPERTY:tw_core,COMPILE_DEFINITIONS>)
