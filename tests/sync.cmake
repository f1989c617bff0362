# The picture against the sound, end to end, on each native sound path
# (tests/sync/run_sync.sh): a private PulseAudio server, the show under Xvfb.
add_executable(solventia4-sync-check ${CMAKE_CURRENT_SOURCE_DIR}/sync/sync_check.cpp)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
target_link_libraries(solventia4-sync-check PRIVATE PkgConfig::PULSE_SIMPLE PkgConfig::XMP Threads::Threads)
add_dependencies(solventia4-sync-check solventia4 solventia4-capture)
foreach(case default latency100 alsa)
  add_test(NAME sync.${case} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sync/run_sync.sh ${case} ${CMAKE_BINARY_DIR})
  # Each runs the show for 50 s, up to three times on a busy machine.
  set_tests_properties(sync.${case} PROPERTIES LABELS sync TIMEOUT 400 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endforeach()
# The server killed in the middle of the show: it goes on with the silent clock.
add_test(NAME sync.server_lost COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sync/run_sync.sh lost ${CMAKE_BINARY_DIR})
set_tests_properties(sync.server_lost PROPERTIES LABELS sync TIMEOUT 120 SKIP_RETURN_CODE 77)
