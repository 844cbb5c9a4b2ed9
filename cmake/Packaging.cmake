# make package: one Debian package of koble and scroller, built by CPack from
# the install rules. Included by the top-level CMakeLists.txt only when
# KOBLE_PACKAGE is on (the package preset), so the other builds install what
# they did before. docs/packaging.md explains the choices and the lintian
# warnings that remain.

set(KOBLE_PACKAGE_MAINTAINER "The koble developers <koble-assembler@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package (name <address>)")

# The documentation folder keeps the tree's layout (README.md, docs/,
# examples/), so the README's links work in place. Nothing there is
# compressed but the Debian changelog: the example is assembled from there.
set(doc_dir ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${doc_dir})
file(GLOB doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${doc_pages} DESTINATION ${doc_dir}/docs)

# The examples, but not what koble wrote next to them (make run).
file(GLOB example_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*)
file(GLOB example_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.asm)
foreach(source ${example_sources})
  get_filename_component(stem ${source} NAME_WE)
  foreach(extension bin smc sfc err lst sym)
    list(REMOVE_ITEM example_files ${PROJECT_SOURCE_DIR}/examples/${stem}.${extension})
  endforeach()
endforeach()
install(FILES ${example_files} DESTINATION ${doc_dir}/examples)

# A native package's changelog is /usr/share/doc/koble/changelog.gz in
# Debian's format, written from CHANGELOG.md.
set(debian_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${debian_changelog}
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/debian-changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${PROJECT_VERSION} ${KOBLE_PACKAGE_MAINTAINER} ${debian_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/debian-changelog
  COMMENT "Writing the Debian changelog from CHANGELOG.md"
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${debian_changelog})
install(FILES ${debian_changelog} DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME koble)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KOBLE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cross-assembler for the 65816 of the SNES, and a VGA intro")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "koble assembles sources written for an old MS-DOS SNES development kit
into the same LoROM object files, copier ROM images, listings and symbol
files, and can send the image to a cartridge copier on the parallel port.
scroller is a small graphics intro in the 320 x 200, 256-colour mode, shown
in a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the binaries (dpkg-shlibdeps): libc, libstdc++, SDL2.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Staging folders would otherwise keep the builder's umask.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_permissions.cmake)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
