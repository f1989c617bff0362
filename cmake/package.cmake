# The Debian package: `cpack -G DEB` in the build folder (or ./run.sh --deb)
# writes solventia4_VERSION_ARCH.deb from the same install as
# cmake/install.cmake, under /usr, with a manual page for each installed
# program made from its --help by help2man, the copyright file and the
# changelog Debian's policy asks for (a native package's: changelog.gz), and the dependencies worked out from
# the programs' shared libraries by dpkg-shlibdeps.

find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(SOLVENTIA_MAN_PAGES)
  # program, the target that builds it, its one-line description
  foreach(page "solventia4|solventia4|a self-running real-time show of graphic effects and music"
               "solventia4-capture|solventia4-capture|render the show offline into frames, video and sound"
               "qpk|qpk|list, unpack, pack, replace and check the show's data archive")
    string(REPLACE "|" ";" fields "${page}")
    list(GET fields 0 program)
    list(GET fields 1 target)
    list(GET fields 2 summary)
    set(out ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name=${summary} --output=${CMAKE_BINARY_DIR}/man/${program}.1
              $<TARGET_FILE:${target}>
      COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/${program}.1
      DEPENDS ${target}
      COMMENT "Writing the manual page of ${program}"
      VERBATIM)
    list(APPEND SOLVENTIA_MAN_PAGES ${out})
  endforeach()
  add_custom_target(man-pages ALL DEPENDS ${SOLVENTIA_MAN_PAGES})
  install(FILES ${SOLVENTIA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man was not found (Debian: help2man): the manual pages are left out")
endif()

# What Debian's policy asks of every package's documentation folder.
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/copyright COPYONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian
  VERBATIM)
add_custom_target(package-docs ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME solventia4)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "solventia 4 developers <solventia4@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-running real-time show of graphic effects and music")
# The synopsis is the summary; CPack indents the rest and marks the empty
# line between the paragraphs as Debian's control files want.
set(CPACK_PACKAGE_DESCRIPTION "Sixteen effects drawn in real time into a 320x200 frame - ray-cast
tunnels, polar plasmas, texture mappers with a spotlight, glowing ribbons,
a spring ring, a palette fire and tumbling 3D line bursts - with title
cards and logos, cut on the beat of its own tracker music.

The package holds the show, the offline capture tool that renders it to
frames, video and sound, the data archive tool qpk, the show's pictures
and music, and its documentation.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg makes the capture tool's videos; the rest works without it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
