# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) once each package's files are staged in a folder of
# its component: what Debian expects beside the programs.
#   usr/share/man/...            compressed with gzip -9n
#   usr/share/doc/PACKAGE/copyright      LICENSE in the machine-readable form (DEP-5)
#   usr/share/doc/PACKAGE/changelog.gz   CHANGELOG.md's releases as a Debian changelog (a
#                                        native package's own changelog)
cmake_minimum_required(VERSION 3.25)
include(${CPACK_SAVRO_SOURCE_DIR}/cmake/DebianChangelog.cmake)

find_program(GZIP gzip REQUIRED)

# The copyright file: the notice's holders and years, then the licence's text as a DEP-5
# paragraph (each line indented by one blank, an empty line as " .").
file(STRINGS "${CPACK_SAVRO_SOURCE_DIR}/LICENSE" notice REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright +(\\([cC]\\) +)?" "" holders "${notice}")
file(READ "${CPACK_SAVRO_SOURCE_DIR}/LICENSE" licence)
string(FIND "${licence}" "${notice}" at)
string(LENGTH "${notice}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${licence}" ${at} -1 licence)
string(STRIP "${licence}" licence)
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
string(CONCAT copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: Savro\n"
       "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
       "\n"
       "Files: *\n"
       "Copyright: ${holders}\n"
       "License: Expat\n"
       "\n"
       "License: Expat\n"
       " ${licence}\n")

savro_debian_changelog("${CPACK_SAVRO_SOURCE_DIR}/CHANGELOG.md" "${CPACK_PACKAGE_VERSION}"
                       "${CPACK_PACKAGE_CONTACT}" changelog)

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(NOT package OR NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "no staged files for the component ${component}")
  endif()

  file(GLOB_RECURSE pages "${root}/share/man/*")
  foreach(page IN LISTS pages)
    if(NOT page MATCHES "\\.gz$")
      execute_process(COMMAND "${GZIP}" -9nf "${page}" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "gzip failed on ${page}")
      endif()
    endif()
  endforeach()

  set(doc "${root}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(WRITE "${doc}/copyright" "${copyright}")
  file(WRITE "${doc}/changelog" "${changelog}")
  execute_process(COMMAND "${GZIP}" -9nf "${doc}/changelog" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${doc}/changelog")
  endif()
  file(CHMOD_RECURSE "${doc}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
