# Shared by the scripts that mend JUCE's generated LV2 description: the Turtle file as blocks
# separated by an empty line (JUCE writes one subject per block), each block that matches a
# pattern handed to a rewriting function.
#
#     lv2_rewrite_ttl_file(<file> <block pattern> <function>)
#
# calls <function>(<block> <output variable>) for every block matching <block pattern>, puts
# what it returns in the block's place, and writes the file only when something changed.

function(lv2_rewrite_blocks text_var pattern rewrite)
    # Read the caller's text before any local variable can shadow its name.
    set(_rest "${${text_var}}")
    set(_rewritten "")
    while(NOT _rest STREQUAL "")
        string(FIND "${_rest}" "\n\n" _cut)
        if(_cut EQUAL -1)
            set(_block "${_rest}")
            set(_rest "")
        else()
            math(EXPR _cut "${_cut} + 2")
            string(SUBSTRING "${_rest}" 0 ${_cut} _block)
            string(SUBSTRING "${_rest}" ${_cut} -1 _rest)
        endif()

        if(_block MATCHES "${pattern}")
            cmake_language(CALL ${rewrite} "${_block}" _block)
        endif()
        string(APPEND _rewritten "${_block}")
    endwhile()
    set(${text_var} "${_rewritten}" PARENT_SCOPE)
endfunction()

function(lv2_rewrite_ttl_file file pattern rewrite)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "no file '${file}'")
    endif()
    file(READ "${file}" _text)
    set(_changed "${_text}")
    lv2_rewrite_blocks(_changed "${pattern}" ${rewrite})
    if(NOT _changed STREQUAL _text)
        file(WRITE "${file}" "${_changed}")
    endif()
endfunction()
