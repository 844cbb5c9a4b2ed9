# koble_install_man_page(PAGE COMPONENT): installs docs/PAGE (koble.1, scroller.6) under
# share/man/manN as PAGE.gz, compressed with gzip -9n as Debian's policy asks,
# with the release's version from project() in its .TH line, as part of the
# install component COMPONENT (koble, scroller: one Debian package each). The
# page is built with its program, so that cmake --install works after a build
# of the programs alone.
function(koble_install_man_page page component program)
  string(REGEX REPLACE "^.*\\." "" section ${page})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/compress_man_page.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/compress_man_page.cmake
    COMMENT "Compressing ${page}"
    VERBATIM)
  add_custom_target(man_page_${page} ALL DEPENDS ${output})
  if(TARGET ${program})
    add_dependencies(${program} man_page_${page})
  endif()
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
