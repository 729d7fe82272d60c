// The console the text renderer writes to: the one place that knows about terminals.
// Is: the bytes that home, erase and maximise on a terminal, and the pace of frames there.
// Is not: the output stream or the layout; the renderer writes everything itself.
#pragma once

#include <memory>
#include <string_view>

namespace tessaline {

// The bytes around what the renderer draws. All empty, and lines ended by a bare line feed,
// when standard output is not a terminal.
struct SConsoleStyle {
    std::string_view maximise;    // written at match start
    std::string_view frameStart;  // written before each frame, in place of clearing the screen
    std::string_view lineEnd;     // ends every line
    std::string_view frameEnd;    // written after the last line of each frame
    bool maskControls = false;    // show control characters inside texts as '?'
};

extern const SConsoleStyle plainStyle;
extern const SConsoleStyle terminalStyle;

class IConsole {
public:
    virtual ~IConsole() = default;

    // Read by the renderer for every piece it writes.
    virtual const SConsoleStyle& Style() const = 0;

    // Called by the renderer just before it writes a frame; may wait to keep the pace.
    virtual void AwaitFrameSlot() = 0;
};

// Called once, when the renderer's state is made: a paced terminal console when standard
// output is a terminal, else a plain one that never waits.
std::unique_ptr<IConsole> CreateStandardConsole();

}  // namespace tessaline
