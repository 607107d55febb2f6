// The system's requests to end the program (SIGTERM, SIGINT, SIGHUP: `kill`,
// Ctrl+C, the end of the desktop session).  The handler only notes the
// signal; the frame loop takes the note and ends the game as its own exit
// does, writing what is written at exit.  A second request while the first
// is pending ends the program at once, as the system would.
#pragma once

namespace os {

// Installs the handlers; call once from the program's entry, before any
// thread starts, so that no library installs its own first.
void CatchStopSignals();
// The signal that asked the program to end, or 0; clears the note.
int TakeStopSignal();

}  // namespace os
