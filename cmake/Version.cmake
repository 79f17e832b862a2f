# The version every program and package says (cmake/VersionFromGit.cmake): made again at
# every build, so that a new commit, tag or checkout shows at once without configuring again;
# the files change, and what includes them is rebuilt, only when the version does.
#   savro_version        links the generated header SavroVersion.h (SAVRO_VERSION)
#   SAVRO_VERSION_FILE   the bare version, for the packages and the manual pages
find_package(Git QUIET)
set(SAVRO_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/SavroVersion.h)
set(SAVRO_VERSION_FILE ${CMAKE_BINARY_DIR}/savro-version.txt)
set(savro_version_command
    ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBASE_VERSION=${PROJECT_VERSION}
    -DGIT=${GIT_EXECUTABLE} -DHEADER=${SAVRO_VERSION_HEADER} -DTEXT=${SAVRO_VERSION_FILE}
    -P ${CMAKE_SOURCE_DIR}/cmake/VersionFromGit.cmake)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
# Once now, so that both files are there from the start.
execute_process(COMMAND ${savro_version_command})
add_custom_target(savro_version_files ALL COMMAND ${savro_version_command}
                  BYPRODUCTS ${SAVRO_VERSION_HEADER} ${SAVRO_VERSION_FILE}
                  COMMENT "The version from git" VERBATIM)
add_library(savro_version INTERFACE)
target_include_directories(savro_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
add_dependencies(savro_version savro_version_files)
