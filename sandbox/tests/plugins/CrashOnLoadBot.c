/* A bot library that crashes while it is being loaded, before any call. */
#include <signal.h>

#include "Exchange.h"

__attribute__((constructor)) static void CrashAtLoad(void) { raise(SIGSEGV); }

int update(SExchange *exchange) {
    (void)exchange;
    return 0;
}
