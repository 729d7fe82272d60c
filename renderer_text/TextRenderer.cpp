#include "TextRenderer.h"

#include "Frame.h"
#include "Record.h"

namespace tessaline {

CTextRenderer::CTextRenderer(std::ostream& out, std::unique_ptr<IConsole> console)
    : out(out), console(std::move(console)) {}

void CTextRenderer::Handle(const SExchange& exchange) {
    switch (exchange.command) {
        case RENDER_START: Start(); break;
        case RENDER_FRAME: Frame(exchange); break;
        case RENDER_TEXT: Text(exchange); break;
        default: break;
    }
}

void CTextRenderer::Start() {
    const std::string_view maximise = console->Style().maximise;
    if (!maximise.empty()) Write(std::string(maximise));
}

void CTextRenderer::Frame(const SExchange& exchange) {
    const SConsoleStyle& style = console->Style();
    std::string frame(style.frameStart);
    AppendFramedMap(frame, MapOf(exchange), style.lineEnd);
    messages.Store(TextOf(exchange));
    for (const std::string& message : messages.Entries()) AppendLine(frame, message);
    frame += style.frameEnd;

    console->AwaitFrameSlot();
    Write(frame);
}

void CTextRenderer::Text(const SExchange& exchange) {
    const std::string_view text = TextOf(exchange);
    if (text.empty()) return;
    messages.Store(text);
    std::string line;
    AppendLine(line, text);
    Write(line);
}

void CTextRenderer::AppendLine(std::string& line, std::string_view text) const {
    const SConsoleStyle& style = console->Style();
    const std::size_t start = line.size();
    line += text;
    // A text from a bot must not move the cursor or reprogram the terminal.
    if (style.maskControls) {
        for (std::size_t i = start; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c < 0x20 || c == 0x7F) line[i] = '?';
        }
    }
    line += style.lineEnd;
}

void CTextRenderer::Write(const std::string& bytes) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
}

}  // namespace tessaline
