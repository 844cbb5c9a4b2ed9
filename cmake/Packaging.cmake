# make package: two Debian packages from one source, built by CPack from the
# install components: koble (the assembler, its manual page, the user
# documentation and the examples) and koble-scroller (the demo). Included by the top-level CMakeLists.txt only when
# KOBLE_PACKAGE is on (the package preset), so the other builds install what
# they did before. docs/packaging.md explains the choices and the lintian
# warnings that remain.

set(KOBLE_PACKAGE_MAINTAINER "The koble developers <koble-assembler@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package (name <address>)")

# The documentation folder keeps the tree's layout (README.md, docs/,
# examples/), so the README's links work in place. Nothing there is
# compressed but the Debian changelog: the example is assembled from there.
# Only what a user reads: the builders' documents stay in the source tree.
set(doc_dir ${CMAKE_INSTALL_DOCDIR})
set(user_readme ${PROJECT_BINARY_DIR}/packaging/README.md)
add_custom_command(
  OUTPUT ${user_readme}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/README.md -DOUTPUT=${user_readme}
          -P ${PROJECT_SOURCE_DIR}/cmake/user_readme.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/user_readme.cmake
  COMMENT "Writing the README the package installs"
  VERBATIM)
add_custom_target(user_readme ALL DEPENDS ${user_readme})
install(FILES ${user_readme} ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${doc_dir} COMPONENT koble)
install(FILES ${PROJECT_SOURCE_DIR}/docs/language.md ${PROJECT_SOURCE_DIR}/docs/messages.md
              ${PROJECT_SOURCE_DIR}/docs/scroller-screenshot.png
        DESTINATION ${doc_dir}/docs COMPONENT koble)

# The examples as git has them, never what a run of koble wrote beside them;
# without git (a tree from an archive), every file but the outputs a source's
# base name would give.
find_package(Git QUIET)
set(example_files "")
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} ls-files examples
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE tracked RESULT_VARIABLE git_status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(git_status EQUAL 0 AND tracked)
    string(REPLACE "\n" ";" tracked "${tracked}")
    foreach(file ${tracked})
      list(APPEND example_files ${PROJECT_SOURCE_DIR}/${file})
    endforeach()
  endif()
endif()
if(NOT example_files)
  file(GLOB example_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*)
  file(GLOB example_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.asm)
  foreach(source ${example_sources})
    get_filename_component(stem ${source} NAME_WE)
    foreach(extension bin smc sfc err lst sym d)
      list(REMOVE_ITEM example_files ${PROJECT_SOURCE_DIR}/examples/${stem}.${extension})
    endforeach()
  endforeach()
endif()
install(FILES ${example_files} DESTINATION ${doc_dir}/examples COMPONENT koble)

# A native package's changelog is /usr/share/doc/PACKAGE/changelog.gz in
# Debian's format, written from CHANGELOG.md; both packages come from the one
# source, koble, and carry the same one. The demo's package has its own
# documentation folder with the copyright file and the changelog, so that it
# needs nothing of the assembler's.
set(debian_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${debian_changelog}
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/debian-changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${PROJECT_VERSION} ${KOBLE_PACKAGE_MAINTAINER} ${debian_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/debian-changelog
  COMMENT "Writing the Debian changelog from CHANGELOG.md"
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${debian_changelog})
install(FILES ${debian_changelog} DESTINATION ${doc_dir} COMPONENT koble)
set(scroller_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/koble-scroller)
install(FILES ${debian_changelog} ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${scroller_doc_dir} COMPONENT scroller)

set(CPACK_GENERATOR DEB)
# Two packages: the assembler without SDL2, and the demo.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL koble scroller)
set(CPACK_PACKAGE_NAME koble)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KOBLE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_KOBLE_PACKAGE_NAME koble)
set(CPACK_DEBIAN_SCROLLER_PACKAGE_NAME koble-scroller)
set(CPACK_DEBIAN_KOBLE_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_SCROLLER_PACKAGE_SECTION games)
set(CPACK_DEBIAN_KOBLE_DESCRIPTION
    "cross-assembler for the 65816 of the SNES
koble assembles sources written for an old MS-DOS SNES development kit
into the same LoROM object files, copier ROM images, listings and symbol
files, and can send the image to a cartridge copier on the parallel port.")
set(CPACK_DEBIAN_SCROLLER_DESCRIPTION
    "VGA-style intro of colour bars and a scrolling message
scroller is a small graphics intro in the 320 x 200, 256-colour mode, shown
in a window: colour bars moving through the palette on a sine curve and a
scrolling message, until a key is pressed. It comes with the koble
cross-assembler but needs nothing of it.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from each package's binary (dpkg-shlibdeps): libc and
# libstdc++ for both, SDL2 for the demo only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Staging folders would otherwise keep the builder's umask.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_permissions.cmake)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
