/*
 * Builds the labels that crash and hang reports print, and maps command codes to names. Each label
 * is appended to a process-lifetime deque under a mutex. It holds a text capped at 384 bytes for
 * signal handlers, plus JSON-escaped forms of the file, the name and that capped text. callWatch
 * is the global that the inline EnterCall and LeaveCall in the header write.
 */
#include "CallWatch.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Printable.h"

namespace VK::Tools {

SCallWatch callWatch;

namespace {

// A JSON string of any bytes: those that are not UTF-8 become U+FFFD, as in the result file.
std::string JsonString(const std::string& text) {
    // Dumped without indentation and without forcing ASCII, and invalid UTF-8 bytes are replaced
    // instead of throwing.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const SCallLabel* NewLabel(const std::string& text, bool renderer, const std::string& name, const std::string& file) {
    // Never freed: the watchdog may still be reading a label when its plug-in goes away.
    static std::mutex guard;
    // A deque keeps the addresses of earlier labels stable when it grows. It is allocated on the
    // heap and never deleted, so it also survives static destruction at exit.
    static auto* labels = new std::deque<SCallLabel>();
    const std::lock_guard<std::mutex> lock(guard);
    SCallLabel& label = labels->emplace_back();
    // Text longer than 384 bytes is cut to 384. The length field is kept because the text has no
    // terminator.
    label.length = static_cast<uint32_t>(std::min(text.size(), sizeof label.text));
    std::memcpy(label.text, text.data(), label.length);
    label.renderer = renderer;
    label.fileJson = JsonString(file);
    label.nameJson = JsonString(name);
    // The capped text is escaped, not the full one. A multibyte character cut at the cap turns
    // into U+FFFD, and the outer quotes are then stripped.
    const std::string quoted = JsonString(std::string(label.text, label.length));
    label.textJson = quoted.substr(1, quoted.size() - 2);
    return &label;
}

}  // namespace

const SCallLabel* NewBotLabel(const std::string& name, const std::string& file) {
    // The display text passes the name through Printable, while nameJson is built from the raw
    // name.
    return NewLabel("bot " + Printable(name) + " (" + file + ")", false, name, file);
}

const SCallLabel* NewRendererLabel(const std::string& file) { return NewLabel("renderer " + file, true, "", file); }

const char* BotCommandName(int32_t command) {
    static const char* const names[] = {"BOT_RULES",     "BOT_JOIN", "BOT_PLACED", "BOT_TURN",
                                        "BOT_TEAM_TALK", "BOT_TALK", "BOT_DEAD",   "BOT_TOUCHED"};
    // Codes 0 to 7 index the table directly. Any other code falls back to a fixed literal, so
    // nothing is allocated.
    return command >= 0 && command < 8 ? names[command] : "a bot call";
}

const char* RenderCommandName(int32_t command) {
    static const char* const names[] = {"RENDER_START", "RENDER_STOP", "RENDER_FRAME", "RENDER_TEXT"};
    return command >= 0 && command < 4 ? names[command] : "a render call";
}

}  // namespace VK::Tools
