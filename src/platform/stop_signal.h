// SIGINT, SIGTERM and SIGHUP at any stage of a run: noted instead of
// killing the process, so that the run ends the way ESC ends it (the
// terminal put back, the closing texts printed, exit status 1). The whole
// run catches them, and so does the window while it is open, through the
// same flag. SIGPIPE is ignored meanwhile: a closed standard output fails
// its writes instead of ending the run.
#pragma once

namespace sv {

// Installs the handlers, keeping the previous ones for RestoreStopSignals.
// Calls nest: only the outermost installs them (clearing the flag) and only
// its RestoreStopSignals puts the previous ones back.
void CatchStopSignals();
void RestoreStopSignals();

// True once SIGINT, SIGTERM or SIGHUP arrived since CatchStopSignals.
bool StopRequested();

}  // namespace sv
