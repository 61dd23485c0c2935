#pragma once
// The running executable's path as Windows reports it.

#include "steamvr/ManifestPath.h"

namespace ravelt::steamvr {

// GetModuleFileNameW (module handle null) and PathCchRemoveFileSpec.
IModulePathSeam& windowsModulePath();

}  // namespace ravelt::steamvr
