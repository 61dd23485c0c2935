#pragma once
// The manifest registrar over given seams, for the program's own factory and
// for tests with a fake application list, executable path and stepped clock.

#include "common/Clock.h"
#include "steamvr/ManifestPath.h"
#include "steamvr/ManifestRegistrar.h"

#include <memory>

namespace ravelt::steamvr {

// The surface must outlive the registrar.
std::unique_ptr<IManifestRegistrar> createManifestRegistrar(IVRApplicationsSurface& surface,
                                                            IModulePathSeam& modulePath, common::IClock& clock);

}  // namespace ravelt::steamvr
