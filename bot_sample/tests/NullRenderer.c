/* A renderer that draws nothing: whole matches run in tests at full speed and print only
 * what the host prints. */
#include "Exchange.h"

int render(SExchange *exchange)
{
    (void)exchange;
    return 0;
}
