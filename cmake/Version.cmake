# The version of project() as a header in the build tree (version.h, with
# KOBLE_VERSION), for the driver and the tests through koble_core.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h @ONLY)
target_include_directories(koble_core PUBLIC ${PROJECT_BINARY_DIR}/generated)
