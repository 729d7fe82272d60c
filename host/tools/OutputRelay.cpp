#include "OutputRelay.h"

#include "TerminalText.h"

namespace VK::Tools {

void COutputRelay::Write(std::string_view text) {
    if (text.empty()) return;
    const std::string shown = TerminalText(text, true);
    std::fwrite(shown.data(), 1, shown.size(), to);
    lineOpen = text.back() != '\n';
}

void COutputRelay::Pass(std::string_view text, const std::string& cutLine) {
    if (budget.Spent()) return;
    const size_t kept = budget.Keep(text);
    Write(text.substr(0, kept));
    const bool spentNow = kept < text.size();
    if (spentNow || !cutLine.empty()) {
        if (lineOpen) Write("\n");
        Write((spentNow ? budget.CutLine() : cutLine) + "\n");
    }
    // The host's next line comes after it, as it did when the bot wrote there itself.
    if (kept > 0 || spentNow || !cutLine.empty()) std::fflush(to);
}

}  // namespace VK::Tools
