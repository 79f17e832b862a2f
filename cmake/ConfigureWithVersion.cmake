# cmake -DIN=file.in -DOUT=file -DVERSION_FILE=savro-version.txt -P ConfigureWithVersion.cmake
# Fills @SAVRO_VERSION@ of IN with the build's version (cmake/Version.cmake) into OUT, at build
# time, so that the file follows the version as the programs do.
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${VERSION_FILE}" SAVRO_VERSION LIMIT_COUNT 1)
configure_file("${IN}" "${OUT}" @ONLY)
