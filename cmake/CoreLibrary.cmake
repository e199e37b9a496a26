# The product's code in layers, one static library per folder of src/, each allowed to include
# only itself and the layers below it:
#
#   standalone -> editor -> render -> sound-design -> plugin -> engine -> model
#                                                      plugin -> shared
#
# Every layer gets an include root of its own that holds only its own folder (a symlink made
# here); linking the layers below adds their roots. An include against the direction of the
# layers is therefore not found and fails to compile. model/ and engine/ also see only the JUCE
# modules they may use. JUCE's modules are compiled once, into tw_juce; tw_core is the sum of
# everything, which the plug-in, the tests, the benchmarks and the tools link.

set(TW_SRC "${CMAKE_SOURCE_DIR}/src")
set(TW_LAYER_ROOTS "${CMAKE_BINARY_DIR}/layers")

# Each layer, bottom first: the layers directly below it, and for the lowest ones the JUCE
# modules they may include (a layer without a list sees all of JUCE).
set(TW_LAYERS model engine shared plugin sound-design render editor standalone)
set(TW_BELOW_engine       model)
set(TW_BELOW_plugin       engine shared)
set(TW_BELOW_sound-design plugin)
set(TW_BELOW_render       sound-design)
set(TW_BELOW_editor       render)
set(TW_BELOW_standalone   editor)
set(TW_JUCE_model  juce_core juce_audio_basics)
set(TW_JUCE_engine juce_core juce_audio_basics juce_audio_formats juce_dsp)

# A folder of src/ that is not a layer would be compiled by nobody: stop at configure instead.
file(GLOB TW_AREAS CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE "${TW_SRC}" "${TW_SRC}/*")
foreach(area IN LISTS TW_AREAS)
    if(IS_DIRECTORY "${TW_SRC}/${area}" AND NOT area IN_LIST TW_LAYERS)
        message(FATAL_ERROR "src/${area}/ is not built: declare it as a layer in cmake/CoreLibrary.cmake "
                            "(TW_LAYERS, and TW_BELOW_${area} for the layers it may include)")
    endif()
endforeach()

#--------------------------------------------------------------------------------------------------
# JUCE, compiled once. The layers take its definitions and flags from here, never its sources.
add_library(tw_juce STATIC)
set_target_properties(tw_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Everything compiled here (our code and JUCE's) stays inside the binary it is linked into. A
# host that loads two binaries of ours, or another JUCE plug-in, must never bind one's calls to
# the other's code; GNU-unique symbols (static data of inline functions and templates) are bound
# process-wide even for libraries opened privately, so GCC is told not to emit them. The plug-in
# binaries also export only their entry points (Plugin.cmake).
set(TW_HIDDEN_PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
set_target_properties(tw_juce PROPERTIES ${TW_HIDDEN_PROPERTIES})
target_compile_options(tw_juce PUBLIC $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)

target_compile_definitions(tw_juce PUBLIC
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

target_link_libraries(tw_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::TW_CODECS)

# Re-export the module definitions and the include paths other than the modules folder itself
# (each layer adds the modules it may see), without re-exporting the module sources, so no
# layer compiles JUCE again. JUCE's headers are system headers: their warnings stay out of ours.
target_compile_definitions(tw_juce INTERFACE $<TARGET_PROPERTY:tw_juce,COMPILE_DEFINITIONS>)
target_include_directories(tw_juce SYSTEM INTERFACE
    "$<FILTER:$<TARGET_PROPERTY:tw_juce,INCLUDE_DIRECTORIES>,EXCLUDE,^${JUCE_MODULES_DIR}/?$>")

#--------------------------------------------------------------------------------------------------
# The layers.
function(tw_add_layer area)
    string(REPLACE "-" "_" target "tw_${area}")
    if(area STREQUAL "standalone")
        # standalone/app/ holds the app's entry point and is built into the app alone (Plugin.cmake).
        file(GLOB sources CONFIGURE_DEPENDS "${TW_SRC}/${area}/*.cpp")
    else()
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${TW_SRC}/${area}/*.cpp")
    endif()
    add_library(${target} STATIC ${sources})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON ${TW_HIDDEN_PROPERTIES})
    tw_enable_warnings_on_sources(${sources})

    set(root "${TW_LAYER_ROOTS}/${area}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${TW_SRC}/${area}" "${root}/${area}" SYMBOLIC)
    target_include_directories(${target} PUBLIC "${root}")

    if(DEFINED TW_JUCE_${area})
        set(modules "${TW_LAYER_ROOTS}/juce-for-${area}")
        file(MAKE_DIRECTORY "${modules}")
        foreach(module IN LISTS TW_JUCE_${area})
            file(CREATE_LINK "${JUCE_MODULES_DIR}/${module}" "${modules}/${module}" SYMBOLIC)
        endforeach()
    else()
        set(modules "${JUCE_MODULES_DIR}")
    endif()
    # A layer's own folders come before those of the layers below it, so code above the engine
    # always finds JUCE in the full modules folder.
    target_include_directories(${target} SYSTEM PUBLIC "${modules}")

    set(below)
    foreach(layer IN LISTS TW_BELOW_${area})
        string(REPLACE "-" "_" lower "tw_${layer}")
        list(APPEND below ${lower})
    endforeach()
    target_link_libraries(${target} PUBLIC ${below} tw_juce)
endfunction()

foreach(area IN LISTS TW_LAYERS)
    tw_add_layer(${area})
endforeach()

# The processor's createEditor is defined in the editor's layer (editor/CreateEditor.cpp): a
# binary that links the processor links the window, without the processor's code seeing it.
target_link_libraries(tw_plugin INTERFACE "$<LINK_ONLY:tw_editor>")

# The editor reads the size of the window an X11 host embeds it in (editor/HostAreaFollower.cpp).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(X11 REQUIRED)
    target_link_libraries(tw_editor PRIVATE X11::X11)
endif()

add_library(tw_core INTERFACE)
target_link_libraries(tw_core INTERFACE tw_standalone)
