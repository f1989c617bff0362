# The new-effect template in docs/ is compiled into the tests, so that it
# keeps up with the interfaces it shows.
target_sources(solventia_tests PRIVATE ${CMAKE_SOURCE_DIR}/docs/effect_template/example_effect.cpp)
target_include_directories(solventia_tests PRIVATE ${CMAKE_SOURCE_DIR}/docs/effect_template)
