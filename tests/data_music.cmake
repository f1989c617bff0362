# The music builder is part of the data tool; the tests build the module
# in-process, so they compile its sources too.
file(GLOB DATA_MUSIC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/solventia4-data/music*.cpp)
target_sources(solventia_tests PRIVATE ${DATA_MUSIC_SOURCES})
target_include_directories(solventia_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/solventia4-data)
