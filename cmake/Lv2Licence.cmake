# Names the product's licence in the generated LV2 description: JUCE 7.0.5's wrapper writes no
# doap:license, so LV2 tools and hosts cannot tell under which terms the plug-in comes.
#
#     cmake -DTTL=<bundle>/dsp.ttl -DPLUGIN_URI=<the plug-in's URI> -DLICENCE_URI=<URI> -P Lv2Licence.cmake
#
# The licence goes after the plug-in's doap:name. A description that already names this licence
# stays as it is; one that names another, or that has no plug-in block with a doap:name, stops
# the build.

cmake_minimum_required(VERSION 3.22)

foreach(var IN ITEMS TTL PLUGIN_URI LICENCE_URI)
    if("${${var}}" STREQUAL "")
        message(FATAL_ERROR "Lv2Licence: ${var} is not set")
    endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/Lv2TtlBlocks.cmake")

# Called for every block about a subject named by its URI; only the plug-in's own one changes.
function(add_licence block out)
    set(${out} "${block}" PARENT_SCOPE)
    string(FIND "${block}" "<${PLUGIN_URI}>" at)
    if(NOT at EQUAL 0)
        return()
    endif()
    set_property(GLOBAL APPEND PROPERTY lv2_plugin_blocks "${at}")

    string(REGEX MATCHALL "doap:license[ \t]+<[^>]*>" named "${block}")
    if(named STREQUAL "doap:license <${LICENCE_URI}>")
        return()
    elseif(named)
        message(FATAL_ERROR "Lv2Licence: the description already names the licence ${named}")
    endif()

    string(REGEX MATCH "\n([ \t]*)doap:name[ \t]+\"[^\"\n]*\"[ \t]*;[^\n]*\n" name_line "${block}")
    if(name_line STREQUAL "")
        message(FATAL_ERROR "Lv2Licence: the plug-in <${PLUGIN_URI}> has no doap:name to put the licence after")
    endif()
    string(REPLACE "${name_line}" "${name_line}${CMAKE_MATCH_1}doap:license <${LICENCE_URI}> ;\n" block "${block}")
    set(${out} "${block}" PARENT_SCOPE)
endfunction()

lv2_rewrite_ttl_file("${TTL}" "^<[^>\n]*>[ \t]*\n" add_licence)

get_property(found GLOBAL PROPERTY lv2_plugin_blocks)
list(LENGTH found plugin_blocks)
if(NOT plugin_blocks EQUAL 1)
    message(FATAL_ERROR "Lv2Licence: ${plugin_blocks} blocks describe <${PLUGIN_URI}>, expected one")
endif()
