# Installs into a temporary prefix and runs the installed show through its
# launcher (headless, no sound device, ended by SIGTERM).
add_test(NAME install.layout_and_launcher
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install/check_install.sh ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
set_tests_properties(install.layout_and_launcher PROPERTIES LABELS install TIMEOUT 300)

# Builds the Debian package and runs the show unpacked from it. Not under
# the sanitizers: the package is a release build's.
if(NOT SANITIZE AND NOT TSAN)
  add_test(NAME install.debian_package
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install/check_package.sh ${CMAKE_BINARY_DIR} ${CMAKE_CPACK_COMMAND})
  set_tests_properties(install.debian_package PROPERTIES LABELS install TIMEOUT 600)
endif()
