# cpack -G DEB in the build folder makes the Debian packages:
#   savro-tools  savro-monitor, savro-modem-sim, savro-evm, savro-makeframes, their man pages,
#                the systemd unit and the Prometheus and Grafana files: no Qt, for a headless
#                monitoring server
#   savro        the window with its desktop entry and icons
# Both are native packages of the build's version (cmake/Version.cmake), read when cpack runs
# (cmake/CPackVersion.cmake). Their programs are stripped; the debug information stays in the
# build tree, whose programs carry the same build IDs (gdb takes them for a packaged program's
# core). cmake/DebianDocs.cmake compresses the manual pages and writes
# /usr/share/doc/PACKAGE/changelog.gz (from CHANGELOG.md) and copyright (from LICENSE), as
# Debian has them.
set(SAVRO_PACKAGE_MAINTAINER "Savro developers <maintainers@savro.example>"
    CACHE STRING "The packages' Maintainer field: \"Name <address>\"")
if(NOT SAVRO_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "SAVRO_PACKAGE_MAINTAINER must read \"Name <address>\": ${SAVRO_PACKAGE_MAINTAINER}")
endif()

set(CPACK_PACKAGE_NAME savro)
set(CPACK_PACKAGE_VENDOR "Savro developers")
set(CPACK_PACKAGE_CONTACT "${SAVRO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/CPackVersion.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianDocs.cmake)
# What those two scripts read.
set(CPACK_SAVRO_VERSION_FILE ${SAVRO_VERSION_FILE})
set(CPACK_SAVRO_SOURCE_DIR ${CMAKE_SOURCE_DIR})

# Each package's own synopsis and description (the first line is the synopsis, an empty line
# separates paragraphs, and a line that starts with a blank is shown as it stands).
set(CPACK_COMPONENTS_ALL tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME savro-tools)
string(CONCAT CPACK_DEBIAN_TOOLS_DESCRIPTION
       "command-line tools of Savro: satellite modem IQ frames, EVM, fleet monitoring\n"
       "The command-line side of Savro, for a headless monitoring server (no Qt):\n"
       " * savro-monitor watches one modem or a fleet of them by FTP: a line per IQ\n"
       "   frame with its EVM, Prometheus metrics over HTTP, and an SQLite history\n"
       "   with reports.\n"
       " * savro-evm decodes saved frames and prints their EVM, MER and the receiver's\n"
       "   faults (offsets, gain imbalance, skew, clipping).\n"
       " * savro-modem-sim is a simulated modem, an FTP server of frames and firmware\n"
       "   targets with switches for faults, for tests and demonstrations.\n"
       " * savro-makeframes writes sample frames of every model and modulation.\n"
       "\n"
       "The package also holds the monitor's systemd unit and a Prometheus\n"
       "configuration, alert rules and a Grafana dashboard for its figures.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
if(SAVRO_WITH_GUI)
  list(APPEND CPACK_COMPONENTS_ALL window)
  set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME savro)
  string(CONCAT CPACK_DEBIAN_WINDOW_DESCRIPTION
         "live IQ constellation and EVM of a satellite modem, and firmware loading\n"
         "Savro is the window of a technician who looks after a satellite modem. It\n"
         "shows the IQ constellation of the modem's demodulator once a second, with the\n"
         "error vector magnitude (EVM) in dB and its minimum, maximum and smoothed\n"
         "mean, and it loads firmware images into the modem and follows their writing\n"
         "to FLASH. It talks to the modem by FTP.\n"
         "\n"
         "The View menu adds ideal points, EVM rings, a persistence map, measurements\n"
         "and a trend; a recording of frames can be replayed without a modem. The\n"
         "command-line tools are in the package savro-tools.")
  # The window draws its text in DejaVu; the libraries come from shlibdeps.
  set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "fonts-dejavu-extra")
  set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS "savro-tools")
  set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION x11)
endif()
include(CPack)
