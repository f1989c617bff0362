# The sound set-up probe, driven by the platform tests through a
# pseudo-terminal.
add_executable(soundsetup_probe ${CMAKE_CURRENT_SOURCE_DIR}/platform/soundsetup_probe.cpp)
target_link_libraries(soundsetup_probe PRIVATE solventia_desktop)
add_dependencies(solventia_tests soundsetup_probe)
target_link_libraries(solventia_tests PRIVATE util)

# The OpenGL probe needs an X server with software OpenGL.
find_program(XVFB_RUN_FOR_PROBE xvfb-run)
if(XVFB_RUN_FOR_PROBE)
  add_test(NAME platform.gl_probe_under_xvfb
           COMMAND ${XVFB_RUN_FOR_PROBE} -a $<TARGET_FILE:solventia_tests> --gtest_filter=GlProbe.*)
  set_tests_properties(platform.gl_probe_under_xvfb PROPERTIES LABELS e2e TIMEOUT 120)
endif()
