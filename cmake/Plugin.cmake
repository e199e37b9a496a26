# The plug-in: VST3, LV2 and Standalone around tw::ThudwellProcessor. The processor and its
# editor come from tw_core; this target adds only the standalone app's configuration
# (standalone/) and JUCE's format wrappers.

set(TW_COMPANY_WEBSITE "https://www.talven-techno.com")
set(TW_LV2_URI "${TW_COMPANY_WEBSITE}/plugins/kick-rumble")

juce_add_plugin(TalvenKickRumble
    PRODUCT_NAME "Talven Kick Rumble"
    COMPANY_NAME "Talven Techno"
    COMPANY_WEBSITE "${TW_COMPANY_WEBSITE}"
    # A mailto: IRI: the LV2 metadata writes it as foaf:mbox, and VST3 hosts show it as is.
    COMPANY_EMAIL "mailto:support@talven-techno.com"
    DESCRIPTION "Kick-drum synthesizer with a tempo-synced rumble"
    BUNDLE_ID "com.talventechno.kickrumble"
    PLUGIN_MANUFACTURER_CODE Tlvn
    PLUGIN_CODE Tkrb
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Drum
    LV2URI "${TW_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS VST3 LV2 Standalone)

# The standalone app's own application object (standalone/app/) goes into the app alone; the
# rest of standalone/ is in tw_core, where the tests reach it.
file(GLOB TW_STANDALONE_APP_SOURCES CONFIGURE_DEPENDS "${TW_SRC}/standalone/app/*.cpp")
target_sources(TalvenKickRumble_Standalone PRIVATE ${TW_STANDALONE_APP_SOURCES})
tw_enable_warnings_on_sources(${TW_STANDALONE_APP_SOURCES})
target_compile_definitions(TalvenKickRumble_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

target_compile_definitions(TalvenKickRumble PUBLIC
    # Hosts see our 75 parameters and nothing invented by the wrapper.
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    # Debian's JUCE defines a relative default here before JUCE's own definition; the LV2
    # manifest needs the same absolute URI as LV2URI above.
    JucePlugin_LV2URI="${TW_LV2_URI}")

# PUBLIC so the format wrappers also see JUCE's module definitions and include paths.
target_link_libraries(TalvenKickRumble PUBLIC tw_core)

# Each plug-in binary exports its format's entry points and nothing else (tw_core and JUCE's
# wrappers are compiled with hidden visibility, but the standard library's templates are not).
foreach(format IN ITEMS VST3 LV2)
    string(TOLOWER "${format}" map)
    set(map "${CMAKE_SOURCE_DIR}/cmake/exports/${map}.map")
    target_link_options(TalvenKickRumble_${format} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET TalvenKickRumble_${format} APPEND PROPERTY LINK_DEPENDS "${map}")
endforeach()

# This step mends the LV2 description that the wrapper's own step has just written: JUCE writes
# the scale points of choices and switches normalised while their range, their default and the
# values it accepts are plain (Lv2ScalePoints), whole-valued ranges and defaults of float
# parameters as integers (Lv2FloatRanges), and no licence (Lv2Licence). The product is licensed
# GPL-3.0-or-later (LICENSE). Each script stops the build when the file is not as it expects.
set(TW_LICENCE_URI "http://spdx.org/licenses/GPL-3.0-or-later")
set(TW_LV2_DSP_TTL "$<TARGET_FILE_DIR:TalvenKickRumble_LV2>/dsp.ttl")
add_custom_command(TARGET TalvenKickRumble_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DTTL=${TW_LV2_DSP_TTL}" -P "${CMAKE_SOURCE_DIR}/cmake/Lv2ScalePoints.cmake"
    COMMAND "${CMAKE_COMMAND}" "-DTTL=${TW_LV2_DSP_TTL}" -P "${CMAKE_SOURCE_DIR}/cmake/Lv2FloatRanges.cmake"
    COMMAND "${CMAKE_COMMAND}" "-DTTL=${TW_LV2_DSP_TTL}" "-DPLUGIN_URI=${TW_LV2_URI}" "-DLICENCE_URI=${TW_LICENCE_URI}"
            -P "${CMAKE_SOURCE_DIR}/cmake/Lv2Licence.cmake"
    VERBATIM)
