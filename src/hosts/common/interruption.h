// The signals that end a process while the hosts write: SIGHUP, SIGINT, SIGQUIT, SIGTERM,
// SIGUSR1, SIGUSR2, SIGPIPE and SIGALRM. A recording in progress is finished as a whole,
// shorter file before the program ends, rather than cut off in the middle or lost.
//
// catchInterruptions puts a handler in place that only notes the signal. The hosts look at
// interruption() where they wait (the headless host at every wait of the program and between
// the script's commands, the window after every wake-up), finish what they are writing, say so
// on standard error and end with the signal's exit status, 128 + its number. A second signal
// ends the process at once with that status, removing the temporary files of the writes in
// progress (output_file.h): the old file under the name asked for stays as it was.
//
// SIGPIPE from the process's own write to a pipe whose reader has gone ends nothing: the write
// fails with EPIPE and is a write failure like a full disk. A SIGPIPE sent by another process
// is one more signal to end on. A signal that was ignored when the program started (nohup, a
// background job's SIGINT) stays ignored.
//
// For: the headless host and the window, which write files; the browser build has neither.
#pragma once

#include <signal.h>

#include <string>

namespace fourstroke {

// Catches the signals above from now on.
void catchInterruptions();
// The signals above, for a host that blocks them outside its waits.
sigset_t interruptionSignals();
// The signal that came since catchInterruptions, or 0.
int interruption();
// "SIGINT", "SIGHUP", ...
std::string signalName(int signal);

}  // namespace fourstroke
