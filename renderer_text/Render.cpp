// The export of the text renderer plug-in: the host calls render with its exchange record.
#include <iostream>

#include "Console.h"
#include "Exchange.h"
#include "TextRenderer.h"

// std::cout because the host writes there too: one stream keeps both in order.
// The state is made at the first call and destroyed when the library is unloaded.
int render(SExchange* exchange) {
    static tessaline::CTextRenderer renderer(std::cout, tessaline::CreateStandardConsole());
    if (exchange) renderer.Handle(*exchange);
    return 0;
}
