// A renderer that draws nothing.
#include "Exchange.h"

extern "C" int render(SExchange*) { return 0; }
