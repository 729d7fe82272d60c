// Files that must not outlive a host that a fatal signal ends (a plug-in that crashed in
// its call): the temporary a result file is written to before its rename, which would
// otherwise stay behind empty. The crash report (diag/CallGuard.h) removes them; a match
// that ends renames or removes them itself and forgets them first.
// Is not: cleanup at a normal exit, nor for SIGKILL (nothing runs then).
#pragma once

namespace VK::Tools {

// Called by the owner of such a file; `path` must stay valid until ForgetOnCrash. At most a
// few files: one more than fits is simply not removed.
void RemoveOnCrash(const char* path);
void ForgetOnCrash(const char* path);

// Called by the crash report: unlinks every file still listed. Async-signal-safe.
void RemoveCrashFiles();

}  // namespace VK::Tools
