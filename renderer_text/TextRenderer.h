// CTextRenderer: what the text renderer does for each command of the host.
// Is: the frame and message logic, written to a stream in the style of a console. Is not:
// the plug-in export or the terminal itself; both are handed in, so tests can drive it.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "Console.h"
#include "Exchange.h"
#include "Messages.h"

namespace tessaline {

class CTextRenderer {
public:
    CTextRenderer(std::ostream& out, std::unique_ptr<IConsole> console);

    // Called by the export for every record the host passes; reads it, never writes it.
    void Handle(const SExchange& exchange);

    // Read by tests.
    const CRecentMessages& Messages() const { return messages; }

private:
    void Start();
    void Frame(const SExchange& exchange);
    void Text(const SExchange& exchange);
    void AppendLine(std::string& line, std::string_view text) const;
    // Each call's output leaves in one piece and at once, so it stays in order with what
    // the host writes to the same stream.
    void Write(const std::string& bytes);

    std::ostream& out;
    std::unique_ptr<IConsole> console;
    CRecentMessages messages;
};

}  // namespace tessaline
