// How much of a bot's output a match keeps: a bound in bytes and in lines (each line is a
// record of the replay), spent as the output comes. Text past the bound is dropped; the
// caller says so once, with CutLine.
// Is not: the bound of one call (the capture file's size, OutputCapture.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace VK::Tools {

// What a match keeps of one bot's output, and of all its bots' output together.
inline constexpr size_t maxBotMatchOutput = size_t{4} << 20;
inline constexpr size_t maxBotMatchLines = 65536;
inline constexpr size_t maxMatchOutput = size_t{64} << 20;
inline constexpr size_t maxMatchLines = 500000;

class COutputBudget {
public:
    COutputBudget(size_t bytes, size_t lines) : bytesLeft(bytes), linesLeft(lines), bytes(bytes), lines(lines) {}

    // Spends the budget on the start of `text`: how many of its bytes may be kept (whole
    // lines, and a last line without its line feed). Once it has cut, it keeps nothing more.
    size_t Keep(std::string_view text) {
        if (spent) return 0;
        size_t kept = 0;
        while (kept < text.size()) {
            const size_t end = text.find('\n', kept);
            const size_t next = end == std::string_view::npos ? text.size() : end + 1;
            if (next - kept > bytesLeft || linesLeft == 0) {
                spent = true;
                break;
            }
            bytesLeft -= next - kept;
            --linesLeft;
            kept = next;
        }
        return kept;
    }
    // True once Keep has cut something.
    bool Spent() const { return spent; }
    // The line that takes the place of what a spent budget dropped.
    std::string CutLine() const {
        return "[output cut: a match keeps " + std::to_string(bytes) + " bytes in " + std::to_string(lines) +
               " lines of this output; the rest is dropped]";
    }

private:
    size_t bytesLeft, linesLeft, bytes, lines;
    bool spent = false;
};

}  // namespace VK::Tools
