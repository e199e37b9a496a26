# Rewrites the scale points of the generated LV2 description into the units of their range.
#
# JUCE 7.0.5's LV2 wrapper describes a choice or a switch with lv2:minimum, lv2:maximum and
# lv2:default in plain units (choice indices), and it reads every value a host sends in those
# units too, but it writes each lv2:scalePoint's rdf:value normalised to 0..1. A host that fills
# a drop-down from the scale points and sends the chosen value then picks the wrong entry ("Tape",
# written as 0.166667, arrives as index 0). Discrete parameters have one scale point per whole
# step from the minimum to the maximum, in order, so point i becomes minimum + i.
#
#     cmake -DTTL=<bundle>/dsp.ttl -P Lv2ScalePoints.cmake
#
# Running it again on a rewritten file changes nothing.

cmake_minimum_required(VERSION 3.22)

include("${CMAKE_CURRENT_LIST_DIR}/Lv2TtlBlocks.cmake")

# Rewrites the rdf:value of every scale point in one parameter's block.
function(rewrite_block block out)
    string(REGEX MATCH "lv2:minimum ([-0-9.eE+]+)" _ "${block}")
    set(minimum "${CMAKE_MATCH_1}")
    string(REGEX MATCH "lv2:maximum ([-0-9.eE+]+)" _ "${block}")
    set(maximum "${CMAKE_MATCH_1}")
    string(REGEX MATCH "^[^\n]*" name "${block}")

    # Whole numbers, also once written as float literals (Lv2FloatRanges.cmake runs after this).
    if(NOT minimum MATCHES "^-?[0-9]+(\\.0+)?$" OR NOT maximum MATCHES "^-?[0-9]+(\\.0+)?$")
        message(FATAL_ERROR "Lv2ScalePoints: ${name} has scale points but its range ${minimum}..${maximum} is not whole numbers")
    endif()
    string(REGEX REPLACE "\\.0+$" "" minimum "${minimum}")
    string(REGEX REPLACE "\\.0+$" "" maximum "${maximum}")

    set(result "")
    set(rest "${block}")
    set(index 0)
    while(TRUE)
        string(FIND "${rest}" "rdf:value " at)
        if(at EQUAL -1)
            break()
        endif()
        math(EXPR value_start "${at} + 10")
        string(SUBSTRING "${rest}" 0 ${value_start} head)
        string(SUBSTRING "${rest}" ${value_start} -1 rest)
        string(REGEX MATCH "^[-0-9.eE+]+" old_value "${rest}")
        string(LENGTH "${old_value}" old_length)
        string(SUBSTRING "${rest}" ${old_length} -1 rest)
        math(EXPR new_value "${minimum} + ${index}")
        string(APPEND result "${head}${new_value}")
        math(EXPR index "${index} + 1")
    endwhile()
    string(APPEND result "${rest}")

    math(EXPR expected "${maximum} - ${minimum} + 1")
    if(NOT index EQUAL expected)
        message(FATAL_ERROR "Lv2ScalePoints: ${name} has ${index} scale points for the range ${minimum}..${maximum}")
    endif()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Only the parameters with scale points change.
lv2_rewrite_ttl_file("${TTL}" "lv2:scalePoint" rewrite_block)
