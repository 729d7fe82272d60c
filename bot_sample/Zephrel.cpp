// Zephrel, the sample bot "ninja-bot": the library's one export. Its whole memory is the
// static brain below, built at the first call and freed when the library is unloaded; each
// loaded copy of the library is a bot with a memory of its own.
#include "BotBrain.h"
#include "Exchange.h"

extern "C" int update(SExchange* exchange) {
    static Zephrel::CBotBrain brain;
    brain.Update(exchange);
    return 0;
}
