// CRecentMessages: the last few texts the text renderer was given, oldest first.
// Is: the renderer's own copies, at most six. Is not: output; listing them is the frame's job.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace tessaline {

class CRecentMessages {
public:
    static constexpr std::size_t capacity = 6;

    // Called by the renderer for the text of every frame and message; an empty text is not
    // kept and pushes nothing out.
    void Store(std::string_view text);

    // Read by the renderer when it lists the messages under a frame.
    const std::deque<std::string>& Entries() const { return recentMessages; }

private:
    std::deque<std::string> recentMessages;
};

}  // namespace tessaline
