# Read by cpack before it makes the packages: they take the version the build says, which the
# build wrote to CPACK_SAVRO_VERSION_FILE (cmake/Version.cmake), not the one of the last
# configure.
if(EXISTS "${CPACK_SAVRO_VERSION_FILE}")
  file(STRINGS "${CPACK_SAVRO_VERSION_FILE}" savro_version LIMIT_COUNT 1)
  set(CPACK_PACKAGE_VERSION "${savro_version}")
  set(CPACK_DEBIAN_PACKAGE_VERSION "${savro_version}")
endif()
