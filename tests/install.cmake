# Installs into a temporary prefix and runs the installed show through its
# launcher (headless, no sound device, ended by SIGTERM).
add_test(NAME install.layout_and_launcher
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install/check_install.sh ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
set_tests_properties(install.layout_and_launcher PROPERTIES LABELS install TIMEOUT 300)
