#pragma once
// The product's version; set once, in project() of the top-level CMakeLists.txt.

namespace ravelt::common {

inline constexpr const char* kVersion = RAVELT_VERSION;

}  // namespace ravelt::common
