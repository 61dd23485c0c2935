#pragma once
// The patcher owns no logger: each caller hands it a sink for finished lines.

#include <functional>

namespace ravelt::bindings {

// Receives one finished, zero-terminated line; the pointer is valid only during
// the call. An empty callback silences the patcher.
using BindingsLogCallback = std::function<void(const char* line)>;

#if defined(__MINGW32__)
#define RAVELT_BINDINGS_PRINTF(formatIndex, firstArg) __attribute__((format(gnu_printf, formatIndex, firstArg)))
#else
#define RAVELT_BINDINGS_PRINTF(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))
#endif

// Formats printf-style into at most 1023 characters and calls the callback once.
// Adds nothing: the prefix and the trailing newline belong in the format.
void bindingsPrintf(const BindingsLogCallback& log, const char* format, ...) RAVELT_BINDINGS_PRINTF(2, 3);

}  // namespace ravelt::bindings
