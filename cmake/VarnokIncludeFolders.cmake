# Include folders that name where a header comes from. A target publishes its folder of the
# tree (or a few of its headers) under a qualified prefix, through links in the build tree:
# an include then reads "prefix/File.h", and a target sees no header it does not link.

# varnok_publish_folder(<target> <folder> <prefix>)
#
# The headers of <folder> reachable from <target> and its users as "<prefix>/File.h".
function(varnok_publish_folder target folder prefix)
    set(root ${CMAKE_BINARY_DIR}/include-folders/${target})
    get_filename_component(parent ${root}/${prefix} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${folder} ${root}/${prefix} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# varnok_publish_headers(<target> <prefix> <header>...)
#
# Only the given headers reachable from <target> and its users, each as "<prefix>/Name.h".
function(varnok_publish_headers target prefix)
    set(root ${CMAKE_BINARY_DIR}/include-folders/${target})
    file(MAKE_DIRECTORY ${root}/${prefix})
    foreach(header IN LISTS ARGN)
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${root}/${prefix}/${name} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# varnok_refuse_relative_includes(<folder>...)
#
# A relative include would reach past the published folders: refuse it outright.
function(varnok_refuse_relative_includes)
    foreach(folder IN LISTS ARGN)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.[ch]*)
        foreach(source IN LISTS sources)
            file(STRINGS ${source} upward REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
            if(upward)
                message(FATAL_ERROR "${source}: include another part by its qualified path, not by a relative one: ${upward}")
            endif()
        endforeach()
    endforeach()
endfunction()

# varnok_include_probes(<prefix> [LABELS <label>...] PROBES <probe>...)
#
# Tests that the include folders are what the build says they are. Each probe is
# "target|header|yes" (the header compiles from the target's include folders, those of what
# it links included) or "target|header|no" (it is not found there). The tests are named
# <prefix>.<target>_includes_<header>.
function(varnok_include_probes prefix)
    cmake_parse_arguments(PARSE_ARGV 1 PROBE "" "" "LABELS;PROBES")
    set(probe_source ${CMAKE_CURRENT_BINARY_DIR}/IncludeProbe.cpp)
    file(WRITE ${probe_source} "// Compiled by the include probes: PROBE_HEADER is found or not.\n#include PROBE_HEADER\n")
    foreach(probe IN LISTS PROBE_PROBES)
        string(REPLACE "|" ";" fields "${probe}")
        list(GET fields 0 target)
        list(GET fields 1 header)
        list(GET fields 2 allowed)
        string(REGEX REPLACE "[/.-]" "_" header_name "${header}")
        string(REGEX REPLACE "[-]" "_" target_name "${target}")
        set(name ${prefix}.${target_name}_includes_${header_name})
        add_test(NAME ${name}
                 COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
                         "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>"
                         "-DPROBE_HEADER=\"${header}\"" ${probe_source}
                 COMMAND_EXPAND_LISTS)
        if(allowed STREQUAL "no")
            set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${header}: No such file or directory")
        endif()
        if(PROBE_LABELS)
            set_tests_properties(${name} PROPERTIES LABELS "${PROBE_LABELS}")
        endif()
    endforeach()
endfunction()
