# The data builder's music and pictures are made in-process by its tests,
# through the builder's library.
target_link_libraries(solventia_tests PRIVATE solventia4_data_builder)

# The music report runs over the module the build makes.
add_test(NAME MusicReport.MeasuresTheBuiltModule COMMAND solventia4-music-report ${CMAKE_BINARY_DIR}/pump2.xm)
set_tests_properties(MusicReport.MeasuresTheBuiltModule PROPERTIES
  PASS_REGULAR_EXPRESSION "order 17, row 1 at .*weakest onset .*L/R correlation")
