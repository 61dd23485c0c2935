#pragma once
// A GUI-subsystem program gets no console of its own: when started from a
// terminal it would write its log lines to nowhere.

namespace ravelt::apps {

// Sends standard error to the parent's console when the process has no usable
// standard error of its own; an inherited pipe or file is left as it is.
void useParentConsoleForMissingStandardError();

}  // namespace ravelt::apps
