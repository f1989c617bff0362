# The data builder's music and pictures are made in-process by its tests,
# through the builder's library.
target_link_libraries(solventia_tests PRIVATE solventia4_data_builder)
