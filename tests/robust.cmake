# Long robustness runs, labelled "long" (test.sh runs every label).
if(NOT SANITIZE AND NOT TSAN)
  # valgrind and the sanitizers do not mix: memcheck runs on the plain build.
  add_test(NAME memcheck.whole_show COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/valgrind_show.sh
           $<TARGET_FILE:solventia4> ${CMAKE_BINARY_DIR})
  set_tests_properties(memcheck.whole_show PROPERTIES LABELS long TIMEOUT 1200)
else()
  # The whole show under the sanitizers, every frame of it (well under a
  # minute: the sanitizers slow the effects about threefold).
  add_test(NAME sanitize.whole_show_capture
           COMMAND $<TARGET_FILE:solventia4-capture> --raw /dev/null
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(sanitize.whole_show_capture PROPERTIES LABELS long TIMEOUT 1800)
endif()
