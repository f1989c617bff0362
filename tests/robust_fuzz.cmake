# The fuzz targets' code in the normal test binary, so that every input that
# ever crashed one (fuzz/regressions) and every seed is replayed each run.
target_sources(solventia_tests PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/targets.cpp)
target_include_directories(solventia_tests PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
