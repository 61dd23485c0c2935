/*
 * Formats one log line into a fixed stack buffer and passes it to the caller's sink.
 */
#include "bindings/BindingsLog.h"

#include <cstdarg>
#include <cstdio>

namespace ravelt::bindings {

void bindingsPrintf(const BindingsLogCallback& log, const char* format, ...) {
    if (!log) {
        return;
    }
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // On an encoding error the sink is still called once, with an empty line.
    if (written < 0) {
        line[0] = '\0';
    }
    log(line);
}

}  // namespace ravelt::bindings
