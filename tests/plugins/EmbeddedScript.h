// Test plug-ins carry their script inside the library file: a 16 KiB block that starts with
// a marker, which the tests overwrite in each copy. A bot then needs no file beside it and
// keeps its script however the host loads it (also from a private copy).
#pragma once

#include <cstring>
#include <string>

#define VARNOK_SCRIPT_MARKER "VARNOK-SCRIPT-BLOCK:"
#define VARNOK_SCRIPT_BLOCK_SIZE 16384

inline std::string EmbeddedText(const char* block) {
    const size_t marker = sizeof(VARNOK_SCRIPT_MARKER) - 1;
    return std::string(block + marker, strnlen(block + marker, VARNOK_SCRIPT_BLOCK_SIZE - marker));
}
