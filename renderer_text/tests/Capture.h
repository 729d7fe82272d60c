// Runs the real Tessaline.so in a child process, loaded the way the host loads it, and
// returns what it wrote to standard output: through a pipe, or through a pseudo-terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Exchange.h"

namespace tessaline::test {

using Script = std::function<void(RenderFunction render)>;

struct SCapture {
    std::string output;
    bool exitedCleanly = false;  // the child loaded the plug-in, ran the script and exited 0
};

SCapture RunRedirected(const Script& script);
SCapture RunOnTerminal(const Script& script, int rows, int columns);

// A record with the command and text; no map.
SExchange Record(int32_t command, std::string_view text = {});

// A record that carries a map; cells must outlive the calls that use the record.
SExchange MapRecord(int32_t command, int32_t width, int32_t height, std::vector<int32_t>& cells,
                    std::string_view text = {});

}  // namespace tessaline::test
