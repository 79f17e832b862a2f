# Manual pages in section 1. savro_man_page(TARGET "one-line description") makes TARGET.1 at
# build time from the program's own --help and --version (Debian's help2man), again whenever
# the program is rebuilt, so the page never falls behind the options or the version; the
# sections that --help does not hold (FILES, ENVIRONMENT, EXAMPLES, SEE ALSO) come from the
# hand-written man/TARGET.h2m, and the help's "Exit status:" table becomes the EXIT STATUS
# section (cmake/ManPageFromHelp.cmake). cmake --install puts the page in share/man/man1; the
# packages carry it compressed. A program without a --help to read has a page written by hand
# in man/.
find_program(SAVRO_HELP2MAN help2man)
if(NOT SAVRO_HELP2MAN)
  message(WARNING "help2man not found (scripts/setup.sh installs it): no generated manual pages")
endif()

function(savro_man_page target description)
  if(NOT SAVRO_HELP2MAN)
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  set(include ${CMAKE_SOURCE_DIR}/man/${target}.h2m)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${SAVRO_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${target}>
            -DNAME=${description} -DINCLUDE=${include} -DPAGE=${page}
            -P ${CMAKE_SOURCE_DIR}/cmake/ManPageFromHelp.cmake
    DEPENDS ${target} ${include} ${CMAKE_SOURCE_DIR}/cmake/ManPageFromHelp.cmake
    COMMENT "Manual page ${target}.1 from ${target} --help"
    VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
