#pragma once

#include <cstddef>

namespace ravelt::driver::testsupport {

// The process's resident memory in bytes; 0 where it cannot be read.
std::size_t residentBytes();

}  // namespace ravelt::driver::testsupport
