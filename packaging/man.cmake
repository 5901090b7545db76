# Manual pages made by help2man from a program's --help and --version, compressed as Debian
# keeps them, and installed beside the program. Without help2man there are no pages.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)

function(tagger_man_page target summary)
  if(NOT HELP2MAN OR NOT GZIP)
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  set(include ${PROJECT_SOURCE_DIR}/packaging/${target}.h2m)
  add_custom_command(
      OUTPUT ${page}.gz
      # QT_QPA_PLATFORM: the window program answers --help before it needs a display, but
      # a build machine may have none at all.
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${HELP2MAN} --no-info --no-discard-stderr --section=1 --name=${summary}
              --include=${include} --output=${page} $<TARGET_FILE:${target}>
      COMMAND ${GZIP} -9nf ${page}
      DEPENDS ${target} ${include}
      COMMENT "Manual page of ${target}"
      VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
