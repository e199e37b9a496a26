# Writes the range and the default of every parameter in the generated LV2 description as float
# literals.
#
# JUCE 7.0.5's LV2 wrapper gives every lv2:Parameter the range atom:Float but writes whole
# values as integer literals (lv2:minimum 0 ; lv2:maximum 11), which LV2 libraries read as
# integers, not as the floats the range declares. Whole values get a ".0"; values written with a
# fraction or an exponent already read as floats and stay as they are. A parameter of another
# range, without exactly one minimum, maximum and default, or with a value that is no plain
# number stops the build.
#
#     cmake -DTTL=<bundle>/dsp.ttl -P Lv2FloatRanges.cmake
#
# Running it again on a rewritten file changes nothing.

cmake_minimum_required(VERSION 3.22)

include("${CMAKE_CURRENT_LIST_DIR}/Lv2TtlBlocks.cmake")

set(whole "[-+]?[0-9]+")
set(fraction "[-+]?[0-9]*\\.[0-9]+")
set(exponent "[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)[eE][-+]?[0-9]+")

# Rewrites one parameter's block.
function(rewrite_block block out)
    string(REGEX MATCH "^[^\n]*" name "${block}")
    if(NOT block MATCHES "rdfs:range atom:Float[ \t]*[;.]")
        message(FATAL_ERROR "Lv2FloatRanges: ${name} is a parameter without the range atom:Float")
    endif()
    foreach(key IN ITEMS minimum maximum default)
        string(REGEX MATCHALL "lv2:${key}[ \t]+[^ \t\n;]+" found "${block}")
        list(LENGTH found count)
        if(NOT count EQUAL 1)
            message(FATAL_ERROR "Lv2FloatRanges: ${name} has ${count} lv2:${key} values, expected one")
        endif()
        string(REGEX REPLACE "^lv2:${key}[ \t]+" "" value "${found}")
        if(value MATCHES "^${whole}$")
            string(REGEX REPLACE "(lv2:${key}[ \t]+${whole})([ \t\n;])" "\\1.0\\2" block "${block}")
        elseif(NOT value MATCHES "^${fraction}$" AND NOT value MATCHES "^${exponent}$")
            message(FATAL_ERROR "Lv2FloatRanges: ${name} has the lv2:${key} '${value}', which is no number")
        endif()
    endforeach()
    set(${out} "${block}" PARENT_SCOPE)
endfunction()

lv2_rewrite_ttl_file("${TTL}" "^[^\n]*\n[ \t]*a lv2:Parameter[ \t]*;" rewrite_block)
