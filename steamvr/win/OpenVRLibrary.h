#pragma once
// openvr_api.dll, loaded at run time from a full path (never through the DLL
// search path). A missing file or export reads as "no runtime installed".

#include "steamvr/openvr/OpenVRApi.h"

#include <memory>
#include <string>

namespace ravelt::steamvr {

// An empty path loads nothing.
std::unique_ptr<IOpenVRApi> loadOpenVRLibrary(const std::wstring& fullPath);

}  // namespace ravelt::steamvr
