# Command-line tools: one executable per folder under tools/, linked with tw_core. A folder with
# a CMakeLists.txt of its own builds itself.
file(GLOB TW_TOOL_DIRS LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/tools/*")
foreach(dir IN LISTS TW_TOOL_DIRS)
    if(EXISTS "${dir}/CMakeLists.txt")
        add_subdirectory("${dir}")
    elseif(IS_DIRECTORY "${dir}")
        get_filename_component(tool "${dir}" NAME)
        file(GLOB_RECURSE tool_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
        if(tool_sources)
            add_executable(${tool} ${tool_sources})
            target_link_libraries(${tool} PRIVATE tw_core tw_warnings)
        endif()
    endif()
endforeach()

# host-reference opens real windows (editor-cycles) and handles X errors itself.
if(TARGET host-reference AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_libraries(host-reference PRIVATE X11::X11)
endif()
