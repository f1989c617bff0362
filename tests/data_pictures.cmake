# The picture builder's own drawing code, so that its test can draw the
# pictures in-process and look at them through the show's loaders.
file(GLOB DATA_PICTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/solventia4-data/picture*.cpp)
target_sources(solventia_tests PRIVATE ${DATA_PICTURE_SOURCES})
target_include_directories(solventia_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/solventia4-data)
target_link_libraries(solventia_tests PRIVATE PkgConfig::FREETYPE)
target_compile_definitions(solventia_tests PRIVATE SOLVENTIA_FONT_DIR="/usr/share/fonts/truetype/dejavu")
