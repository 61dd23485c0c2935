/*
 * Reports the process's resident memory. On Windows this is the working set size from the process
 * memory counters; elsewhere it is the resident page count, the second number in /proc/self/statm,
 * times the page size. A failed read gives 0.
 */
#include "tests/driver/ResidentMemory.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <fstream>
#include <unistd.h>
#endif

namespace ravelt::driver::testsupport {

std::size_t residentBytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
    return counters.WorkingSetSize;
#else
    std::ifstream statm("/proc/self/statm");
    std::size_t totalPages = 0;
    std::size_t residentPages = 0;
    if (!(statm >> totalPages >> residentPages)) return 0;
    return residentPages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace ravelt::driver::testsupport
