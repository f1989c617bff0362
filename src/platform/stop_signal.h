// SIGINT, SIGTERM and SIGHUP at any stage of a run: noted instead of
// killing the process, so that the run ends the way ESC ends it (the
// terminal put back, the closing texts printed, exit status 1). The window
// installs its own handlers while it is open; these cover the time before
// and after. SIGPIPE is ignored meanwhile: a closed standard output fails
// its writes instead of ending the run.
#pragma once

namespace sv {

// Installs the handlers, keeping the previous ones for RestoreStopSignals.
void CatchStopSignals();
void RestoreStopSignals();

// True once SIGINT, SIGTERM or SIGHUP arrived since CatchStopSignals.
bool StopRequested();

}  // namespace sv
