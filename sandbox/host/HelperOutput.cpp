// What a helper wrote, passed on after each call, its loading and its end: to the files it
// may append to, the bytes beyond what was passed on before; unless the match logs them
// (BotLogs), its standard output and error to the host's own streams (OutputRelay.h).
#include "SandboxChannel.h"
#include "game/BotLink.h"

namespace VK::Sandbox {

namespace {

void Relay(Tools::COutputCapture& capture, Tools::COutputRelay& relay) {
    // Past the match's bound, what it wrote is not even read: it costs the host no time.
    if (relay.Spent()) return capture.Drop();
    std::string text;
    const bool cut = capture.Take(text);
    relay.Pass(text, cut ? OutputCutLine() : std::string());
}

}  // namespace

void CSandboxChannel::PassOn() {
    for (size_t i = 0; i < appendFiles.size(); ++i) appended[i] = PassOnAppended(appendFiles[i], appended[i]);
    if (!relays) return;
    Relay(output, outputRelay);
    Relay(errors, errorRelay);
}

void CSandboxChannel::PassOnUnlogged() {
    if (!relays) Relay(output, errorRelay);
    PassOn();
}

}  // namespace VK::Sandbox
