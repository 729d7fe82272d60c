# varnok_add_plugin(<target> BOT|RENDERER SOURCES... [OUTPUT_DIR dir])
#
# Builds a plug-in as a MODULE library named <target>.so that exports only `update` (BOT)
# or `render` (RENDERER). Everything else stays hidden and g++'s unique symbols are off,
# so that two copies of one plug-in loaded side by side never share static state.
function(varnok_add_plugin target kind)
    cmake_parse_arguments(PLUGIN "" "OUTPUT_DIR" "SOURCES" ${ARGN})
    if(kind STREQUAL "BOT")
        set(map ${PROJECT_SOURCE_DIR}/cmake/bot.map)
    elseif(kind STREQUAL "RENDERER")
        set(map ${PROJECT_SOURCE_DIR}/cmake/renderer.map)
    else()
        message(FATAL_ERROR "varnok_add_plugin: kind must be BOT or RENDERER")
    endif()
    add_library(${target} MODULE ${PLUGIN_SOURCES})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${map})
    if(PLUGIN_OUTPUT_DIR)
        set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PLUGIN_OUTPUT_DIR})
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
    endif()
    target_link_options(${target} PRIVATE -Wl,--version-script=${map})
    if(NOT VARNOK_SANITIZE)
        # Sanitizer runtimes live in the host executable, so only plain builds can insist.
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    target_link_libraries(${target} PRIVATE varnok_exchange)
endfunction()
