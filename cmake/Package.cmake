# The user's download: the install layout (app/ and driver/ravelt/, as SteamVR
# expects the driver folder) in ravelt-<version>-win64.zip beside the build's
# other output, binaries stripped of symbols. Made with `cpack` in the build folder.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ravelt)
set(CPACK_PACKAGE_FILE_NAME "ravelt-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
