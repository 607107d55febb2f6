// The system's requests to end the program (SIGTERM, SIGINT, SIGHUP: `kill`,
// Ctrl+C, the end of the desktop session).  The handler only notes the
// first request; the frame loop takes the note and ends the game as its own
// exit does, writing what is written at exit.  A second request (of any of
// the three) lets that ending finish; a third ends the program at once by
// its signal, as the system would.  A write to a pipe or socket whose
// reader is gone (SIGPIPE) fails instead of ending the program.
#pragma once

namespace os {

// Installs the handlers (SIGPIPE's too); call once from the program's
// entry, before any thread starts, so that no library installs its own
// first.
void CatchStopSignals();
// The signal that asked the program to end, or 0; clears the note.  Only
// the first request is noted.
int TakeStopSignal();
// Whether the program was asked to end (before or after the note was
// taken): for waits that must not outlast such a request.  Leaves the note.
bool StopRequested();

}  // namespace os
