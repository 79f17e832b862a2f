# cpack -G DEB in the build folder makes the Debian packages:
#   savro-tools  savro-monitor, savro-modem-sim, savro-evm, savro-makeframes, their man pages,
#                the systemd unit and the Prometheus and Grafana files: no Qt, for a headless
#                monitoring server
#   savro        the window with its desktop entry and icons
set(CPACK_PACKAGE_NAME savro)
set(CPACK_PACKAGE_VENDOR "Savro developers")
set(CPACK_PACKAGE_CONTACT "Savro developers <savro@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IQ constellation and EVM monitor for satellite modems")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The packages take the build's version (cmake/Version.cmake), read when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/CPackVersion.cmake)
set(CPACK_SAVRO_VERSION_FILE ${SAVRO_VERSION_FILE})

set(CPACK_COMPONENTS_ALL tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME savro-tools)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "Command-line tools of Savro: the fleet monitor (Prometheus metrics, SQLite history),\n"
    "the EVM tool and the simulated modem")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
if(SAVRO_WITH_GUI)
  list(APPEND CPACK_COMPONENTS_ALL window)
  set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME savro)
  set(CPACK_COMPONENT_WINDOW_DESCRIPTION
      "The Savro window: live IQ constellation, EVM statistics and firmware upload")
  # The window draws its text in DejaVu; the libraries come from shlibdeps.
  set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "fonts-dejavu-extra")
  set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION x11)
endif()
include(CPack)
