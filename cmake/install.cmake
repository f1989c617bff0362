# Install layout, relative to the prefix:
#   bin/solventia4                   launcher: changes to the data folder, runs the show
#   bin/solventia4-capture, bin/qpk  the tools, as built
#   libexec/solventia4/solventia4    the show itself
#   share/solventia4/                pvorn.qpk and pump2.xm
#   share/applications/solventia4.desktop
#   share/icons/hicolor/128x128/apps/solventia4.png
#   share/doc/solventia4/README.md   and docs/, which it links to
# Try it with: cmake --install build --prefix /tmp/solventia4
include(GNUInstallDirs)

set(SOLVENTIA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/solventia4)
set(SOLVENTIA_SHOW_DIR ${CMAKE_INSTALL_LIBEXECDIR}/solventia4)
set(SOLVENTIA_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)

# The launcher finds the data and the show relative to itself, so that the
# installed tree still works after being moved. The folders are relative to
# the prefix unless someone set them absolute.
foreach(dir CMAKE_INSTALL_BINDIR SOLVENTIA_DATA_DIR SOLVENTIA_SHOW_DIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the install prefix (it is ${${dir}})")
  endif()
endforeach()
file(RELATIVE_PATH LAUNCHER_TO_DATA /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${SOLVENTIA_DATA_DIR})
file(RELATIVE_PATH LAUNCHER_TO_SHOW /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${SOLVENTIA_SHOW_DIR}/solventia4)
configure_file(${CMAKE_SOURCE_DIR}/packaging/solventia4-launcher.sh.in ${CMAKE_BINARY_DIR}/solventia4-launcher @ONLY)

# The desktop icon, drawn by the data builder like the rest of the data.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/solventia4.png
  COMMAND solventia4-data --icon ${CMAKE_BINARY_DIR}/solventia4.png
  DEPENDS solventia4-data
  COMMENT "Drawing the desktop icon"
  VERBATIM)
add_custom_target(show-icon ALL DEPENDS ${CMAKE_BINARY_DIR}/solventia4.png)

install(PROGRAMS ${CMAKE_BINARY_DIR}/solventia4-launcher DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME solventia4)
install(TARGETS solventia4 RUNTIME DESTINATION ${SOLVENTIA_SHOW_DIR})
install(TARGETS qpk solventia4-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/pvorn.qpk ${CMAKE_BINARY_DIR}/pump2.xm DESTINATION ${SOLVENTIA_DATA_DIR})
# The desktop entry starts the launcher by its full path, as launchers do
# not search PATH for a prefix such as /opt/solventia4. The prefix is known
# only when installing (cmake --install --prefix), so the entry is written
# then, quoted as desktop entries quote an argument.
install(CODE "
  set(path \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/solventia4\")
  foreach(special \"\\\\\" \"\\\"\" \"`\" \"\\$\")
    string(REPLACE \"\${special}\" \"\\\\\${special}\" path \"\${path}\")
  endforeach()
  string(REPLACE \"\\\\\" \"\\\\\\\\\" path \"\${path}\")
  string(REPLACE \"%\" \"%%\" path \"\${path}\")
  set(SOLVENTIA_DESKTOP_EXEC \"\\\"\${path}\\\"\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/solventia4.desktop.in\" \"${CMAKE_BINARY_DIR}/solventia4.desktop\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/solventia4.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/solventia4.png DESTINATION ${SOLVENTIA_ICON_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
