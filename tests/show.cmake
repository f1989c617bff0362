# The tests run the show's binaries: build them first.
add_dependencies(solventia_tests solventia4 solventia4-capture)

# End-to-end runs of the real show over the real platform, in folders of
# fixture data: headless ended by SIGTERM, and windowed under Xvfb.
add_executable(solventia4-e2e ${CMAKE_CURRENT_SOURCE_DIR}/e2e/show_e2e.cpp)
target_include_directories(solventia4-e2e PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(solventia4-e2e PRIVATE test_support)
add_dependencies(solventia4-e2e solventia4)

add_test(NAME e2e.show_ended_by_sigterm COMMAND solventia4-e2e signal $<TARGET_FILE:solventia4>)
find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
find_program(IMPORT import)
find_program(XPROP xprop)
if(XVFB_RUN AND XDOTOOL AND IMPORT AND XPROP)
  add_test(NAME e2e.show_in_a_window COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
           $<TARGET_FILE:solventia4-e2e> x11 $<TARGET_FILE:solventia4>)
  # The seek keys, over the build's data and its capture tool.
  add_test(NAME e2e.show_seeks_in_a_window COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
           $<TARGET_FILE:solventia4-e2e> seek $<TARGET_FILE:solventia4>)
  set_tests_properties(e2e.show_seeks_in_a_window PROPERTIES LABELS e2e TIMEOUT 300)
  # Each way of presenting, forced.
  foreach(path cpu gpu)
    add_test(NAME e2e.show_in_a_window_${path} COMMAND ${CMAKE_COMMAND} -E env SOLVENTIA_PRESENT=${path}
             ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:solventia4-e2e> x11 $<TARGET_FILE:solventia4>)
    set_tests_properties(e2e.show_in_a_window_${path} PROPERTIES LABELS e2e TIMEOUT 300)
  endforeach()
  set_tests_properties(e2e.show_in_a_window PROPERTIES LABELS e2e TIMEOUT 300)
  # The window's size as asked for, fullscreen under a window manager.
  find_program(OPENBOX openbox)
  if(OPENBOX)
    add_test(NAME e2e.show_window_sizes COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
             $<TARGET_FILE:solventia4-e2e> sizes $<TARGET_FILE:solventia4>)
    set_tests_properties(e2e.show_window_sizes PROPERTIES LABELS e2e TIMEOUT 300)
  endif()
  # The sanitizers reserve more address space up front than any cap allows.
  if(NOT SANITIZE AND NOT TSAN)
    add_test(NAME e2e.show_under_memory_limits COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
             $<TARGET_FILE:solventia4-e2e> limits $<TARGET_FILE:solventia4>)
    set_tests_properties(e2e.show_under_memory_limits PROPERTIES LABELS e2e TIMEOUT 600)
  endif()
endif()
set_tests_properties(e2e.show_ended_by_sigterm PROPERTIES LABELS e2e TIMEOUT 300)
