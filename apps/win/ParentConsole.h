#pragma once
// A GUI-subsystem program gets no console of its own: a command-line job
// started from a terminal would write its lines to nowhere. Only the jobs use
// this; the desktop program never joins a terminal, whose closing would end it.

namespace ravelt::apps {

// Sends standard error to the parent's console when the process has no usable
// standard error of its own; an inherited pipe or file is left as it is.
void useParentConsoleForMissingStandardError();

}  // namespace ravelt::apps
