// A request from outside (SIGTERM, from a tournament runner at its wall-clock limit) to end
// the match at the next point between bot calls, with its result written. The handler only
// sets a flag; the match looks at it between calls.
#pragma once

namespace VK::Tools {

// From now on SIGTERM sets the flag instead of ending the process.
void ListenForStopRequest();
// True once a stop has been requested.
bool StopRequested();
// Sets or clears the flag as the handler would; for tests.
void SetStopRequested(bool requested);

}  // namespace VK::Tools
