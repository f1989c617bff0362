# The fuzz targets' code in the normal test binary, so that every input that
# ever crashed one (fuzz/regressions) and every seed is replayed each run.
target_link_libraries(solventia_tests PRIVATE fuzz_targets)
