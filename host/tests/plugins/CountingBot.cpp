// A bot that answers every call with the number of calls its own library instance has seen.
#include "Exchange.h"

namespace {
int calls = 0;
}

extern "C" int update(SExchange* exchange) {
    exchange->args[0] = ++calls;
    return 0;
}
