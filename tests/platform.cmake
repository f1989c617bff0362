# The sound set-up probe, driven by the platform tests through a
# pseudo-terminal.
add_executable(soundsetup_probe ${CMAKE_CURRENT_SOURCE_DIR}/platform/soundsetup_probe.cpp)
target_link_libraries(soundsetup_probe PRIVATE solventia_desktop)
add_dependencies(solventia_tests soundsetup_probe)
target_link_libraries(solventia_tests PRIVATE util)
