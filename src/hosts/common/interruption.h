// SIGINT and SIGTERM while the hosts write: a recording in progress is finished as a whole,
// shorter file before the program ends, rather than cut off in the middle.
//
// catchInterruptions puts a handler in place that only notes the signal. The hosts look at
// interruption() where they wait (the headless host at every wait of the program and between
// the script's commands, the window after every wake-up), finish what they are writing, say so
// on standard error and end with the signal's exit status, 128 + its number. A second signal
// ends the process at once with that status; only the temporary file of a recording then stays
// behind (output_file.h), never a broken file under the name asked for.
//
// For: the headless host and the window, which write files; the browser build has neither.
#pragma once

#include <string>

namespace fourstroke {

// Catches SIGINT and SIGTERM from now on.
void catchInterruptions();
// The signal that came since catchInterruptions, or 0.
int interruption();
// "SIGINT", "SIGTERM".
std::string signalName(int signal);

}  // namespace fourstroke
