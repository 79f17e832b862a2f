# Manual pages in section 1. savro_man_page(TARGET "one-line description") makes TARGET.1 from
# the program's own --help at build time (Debian's help2man), again whenever the program is
# rebuilt, so the page never falls behind the options; cmake --install puts it in
# share/man/man1. A program without a --help to read has a page written by hand in man/.
find_program(SAVRO_HELP2MAN help2man)
if(NOT SAVRO_HELP2MAN)
  message(WARNING "help2man not found (scripts/setup.sh installs it): no generated manual pages")
endif()

function(savro_man_page target description)
  if(NOT SAVRO_HELP2MAN)
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  # The version is what the program's --version prints, the build's; the manual (Texinfo)
  # pointer help2man adds by default does not apply.
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${SAVRO_HELP2MAN} --no-info --name=${description} --output=${page}
            $<TARGET_FILE:${target}>
    DEPENDS ${target}
    COMMENT "Manual page ${target}.1 from ${target} --help"
    VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
