# Writes the list of the exchange header's constants for the varnok Python module:
#   cmake -DHEADER=include/Exchange.h -DOUTPUT=ExchangeConstants.inc -P GenerateConstants.cmake
# Each line names a constant; the C++ side takes the value from the header itself, so a
# name found here can never carry a value that differs from the C one.
file(STRINGS "${HEADER}" lines)
set(numbers "")
set(pairs "")
foreach(line IN LISTS lines)
    if(line MATCHES "^#define ([A-Z][A-Z0-9_]*)[ \t]+(0x[0-9A-Fa-f]+|[0-9]+)([ \t]|$)")
        string(APPEND numbers "VARNOK_NUMBER(${CMAKE_MATCH_1})\n")
    elseif(line MATCHES "^[ \t]+([A-Z][A-Z0-9_]*)[ \t]*=[ \t]*-?[0-9]")
        string(APPEND numbers "VARNOK_NUMBER(${CMAKE_MATCH_1})\n")
    elseif(line MATCHES "^static const int32_t ([A-Z][A-Z0-9_]*)\\[[0-9]+\\]\\[2\\]")
        string(APPEND pairs "VARNOK_PAIRS(${CMAKE_MATCH_1})\n")
    endif()
endforeach()
if(numbers STREQUAL "" OR pairs STREQUAL "")
    message(FATAL_ERROR "no constants found in ${HEADER}")
endif()
set(text "// Made by sandbox/python/GenerateConstants.cmake from ${HEADER}; do not edit.\n${numbers}${pairs}")
# Unchanged output keeps its time stamp, so nothing that includes it is rebuilt.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL text)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
