# cmake -DSOURCE_DIR=... -DBASE_VERSION=X.Y.Z -DGIT=... [-DHEADER=...] [-DTEXT=...]
#       -P VersionFromGit.cmake
# The version a build says: BASE_VERSION (the project's, from CMakeLists.txt) when the source
# is not a git checkout of its own (a tarball, or no git), or sits exactly on the release's
# tag vX.Y.Z; X.Y.Z+git.N.HASH N commits after that tag (HASH the commit's short name); and
# X.Y.Z+git.HASH in a checkout that lacks the tag. HEADER gets "#define SAVRO_VERSION ..."
# and "#define SAVRO_REVISION ..." (the commit's short name in a checkout of its own, on the
# tag too; else "unknown"), TEXT the bare version and a line break; each is written only when
# its text changes, so a build recompiles only when the version or the commit does. Without HEADER or TEXT it prints the version.
cmake_minimum_required(VERSION 3.25)

set(version ${BASE_VERSION})
set(revision unknown)
if(GIT AND EXISTS "${GIT}")
  # Only the source's own repository counts: a tarball unpacked inside some other checkout
  # gets the plain version, not that checkout's history.
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE failed ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(NOT failed AND top)
    file(REAL_PATH "${top}" top)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE failed ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND head MATCHES "^[0-9a-f]+$")
      set(revision ${head})
    endif()
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --tags --long --abbrev=7
                            --match "v${BASE_VERSION}" HEAD
                    OUTPUT_VARIABLE described RESULT_VARIABLE failed ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND described MATCHES "-([0-9]+)-g([0-9a-f]+)$")
      if(NOT CMAKE_MATCH_1 EQUAL 0)
        set(version "${BASE_VERSION}+git.${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
      endif()
    else()
      if(NOT revision STREQUAL "unknown")
        set(version "${BASE_VERSION}+git.${revision}")
      endif()
    endif()
  endif()
endif()

function(write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()

if(HEADER)
  write_if_changed("${HEADER}"
                   "// Made by cmake/VersionFromGit.cmake at build time.\n#pragma once\n#define SAVRO_VERSION \"${version}\"\n#define SAVRO_REVISION \"${revision}\"\n")
endif()
if(TEXT)
  write_if_changed("${TEXT}" "${version}\n")
endif()
if(NOT HEADER AND NOT TEXT)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${version}")
endif()
