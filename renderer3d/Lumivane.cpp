// The entry of the 3D renderer plug-in.
#include "ArenaView.h"

#include <Exchange.h>

extern "C" int render(SExchange* exchange) {
    // Made on the first call, whatever the command; destroyed when the library is unloaded.
    static ArenaView view;
    return RenderCommand(view, exchange);
}
