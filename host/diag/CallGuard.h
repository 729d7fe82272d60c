// Crash and hang reports for plug-in calls made in the host's own process. The host's
// thread marks each call (tools/CallWatch.h); a fatal signal during a call prints which
// plug-in took the process down, and a watchdog thread says when a call has not returned
// for a while. Nothing is printed on standard output.
//
// Before the report, what the crashing call wrote is handed on (the host's pending standard
// output, a captured call's lines to the bot's log) and a result file's empty temporary is
// removed. Not a sandbox: after the report the signal takes its usual course.
#pragma once

#include "tools/CallWatch.h"

namespace VK::Diag {

// Called by the bot output capture, which points descriptor 2 at a capture file during bot calls: the
// reports go to `descriptor` (the real standard error) instead; -1 goes back to 2.
void ReportTo(int descriptor);

// Called by the bot output capture: `salvage` runs first in a crash report, to hand on what
// the crashing call wrote (async-signal-safe); null for none.
void OnCrashSalvage(void (*salvage)());

// Called once by the host program before setup: handlers for the fatal signals and the
// watchdog thread, which reports a call after `firstReportSeconds` and every
// `repeatSeconds` after that.
void InstallCallGuard(int firstReportSeconds = 5, int repeatSeconds = 30);

}  // namespace VK::Diag
