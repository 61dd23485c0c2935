// A library that claims a runtime but lacks every other export of openvr_api.dll:
// the client must not take it for the OpenVR library.

extern "C" __declspec(dllexport) bool VR_IsRuntimeInstalled() { return true; }
