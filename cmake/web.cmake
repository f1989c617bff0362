# The WebAssembly build, configured with emcmake (scripts/web.sh does it):
# the show as a web page in page/, and the capture tool for node. Only the
# code that needs neither SDL nor the terminal goes in; the web platform
# (src/platform/web) stands in for the SDL one.
#
# libxmp and libjpeg come from WEB_DEPS_PREFIX (built there from Debian's
# sources by scripts/web.sh); the show's data from the native build, which
# makes it.
set(WEB_DEPS_PREFIX "" CACHE PATH "Where libxmp and libjpeg for WebAssembly are installed")
set(NATIVE_BUILD_DIR "" CACHE PATH "The native build folder: its data (pvorn.qpk, pump2.xm) and its capture tool")
set(NODE_COMMAND "node" CACHE STRING "node, with any flags it needs to run emscripten's output")
if(NOT WEB_DEPS_PREFIX OR NOT NATIVE_BUILD_DIR)
  message(FATAL_ERROR "The web build needs WEB_DEPS_PREFIX and NATIVE_BUILD_DIR (use scripts/web.sh)")
endif()
separate_arguments(NODE_ARGS UNIX_COMMAND "${NODE_COMMAND}")
# Debian's emscripten links with Debian's shared node modules (acorn), which
# node does not look in by itself.
set(WEB_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where the node modules emscripten's linker needs are")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${WEB_NODE_PATH})

set(ENV{PKG_CONFIG_LIBDIR} "${WEB_DEPS_PREFIX}/lib/pkgconfig:${WEB_DEPS_PREFIX}/share/pkgconfig")
list(APPEND CMAKE_FIND_ROOT_PATH ${WEB_DEPS_PREFIX})
find_package(PkgConfig REQUIRED)
pkg_check_modules(XMP REQUIRED IMPORTED_TARGET libxmp)
find_package(JPEG REQUIRED)

# The show's code without the native platform. The PNG encoder and the
# PNG and JPEG writers are the data builder's, the window's and the native
# capture's.
file(GLOB WEB_SHOW_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/common/*.cpp
  ${CMAKE_SOURCE_DIR}/src/assets/*.cpp
  ${CMAKE_SOURCE_DIR}/src/effects/*.cpp
  ${CMAKE_SOURCE_DIR}/src/engine3d/*.cpp
  ${CMAKE_SOURCE_DIR}/src/driver/*.cpp)
list(FILTER WEB_SHOW_SOURCES EXCLUDE REGEX "/assets/(png|jpeg)_writer\\.cpp$|/common/png\\.cpp$")
list(APPEND WEB_SHOW_SOURCES
  ${CMAKE_SOURCE_DIR}/src/platform/crt_look.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/frame_pacing.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/info_overlay.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/music_seek.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/offline_music.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/settings_file.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/sound_choice.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/sound_stream.cpp)
add_library(solventia STATIC ${WEB_SHOW_SOURCES})
# WebAssembly SIMD, reached through the SSE2 and SSSE3 intrinsics the native
# vector paths are written in; each loop keeps the form that measured
# fastest in node (docs/PERFORMANCE.md). Every browser of the last years
# runs it.
option(WEB_SIMD "Build the WebAssembly show with SIMD" ON)
if(WEB_SIMD)
  target_compile_options(solventia PUBLIC -msimd128 -mssse3)
endif()
target_include_directories(solventia PUBLIC ${CMAKE_SOURCE_DIR}/src)
# xmp.h would include emscripten.h inside its extern "C" block otherwise.
target_compile_definitions(solventia PUBLIC XMP_SYM_VISIBILITY=1 SOLVENTIA_VERSION="${PROJECT_VERSION}")
target_link_libraries(solventia PUBLIC JPEG::JPEG PkgConfig::XMP)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The capture tool for node: the native tool's code, files from the current
# folder (NODERAWFS), no PNG or video.
# Every file of the tool; the PNG and video parts build to nothing here.
set(CAPTURE_DIR ${CMAKE_SOURCE_DIR}/tools/solventia4-capture)
file(GLOB CAPTURE_SOURCES CONFIGURE_DEPENDS ${CAPTURE_DIR}/*.cpp)
add_executable(solventia4-capture ${CAPTURE_SOURCES})
target_link_libraries(solventia4-capture PRIVATE solventia)
target_compile_definitions(solventia4-capture PRIVATE SOLVENTIA_CAPTURE_PNG=0 SOLVENTIA_CAPTURE_VIDEO=0)
target_link_options(solventia4-capture PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
  -sENVIRONMENT=node -sINITIAL_MEMORY=67108864)
set_target_properties(solventia4-capture PROPERTIES SUFFIX ".js")

# Tests (ctest in this folder): the WebAssembly frames against the native ones.
enable_testing()
list(GET NODE_ARGS 0 NODE_PROGRAM)
set(NODE_FLAGS ${NODE_ARGS})
list(REMOVE_AT NODE_FLAGS 0)
add_test(NAME web_capture_matches_native
  COMMAND ${NODE_ARGS} ${CMAKE_SOURCE_DIR}/tests/web/capture_matches_native.mjs
    ${NATIVE_BUILD_DIR}/solventia4-capture $<TARGET_FILE:solventia4-capture> ${NATIVE_BUILD_DIR} ${NODE_FLAGS})
add_test(NAME web_capture_refusals
  COMMAND ${NODE_ARGS} ${CMAKE_SOURCE_DIR}/tests/web/capture_refusals.mjs
    $<TARGET_FILE:solventia4-capture> ${NATIVE_BUILD_DIR} ${NODE_FLAGS})

# The page: the show over the browser's services, its data preloaded into
# the in-memory file system, and the page's own files beside it. The
# capture clock comes from the capture tool's code.
set(PAGE_DIR ${CMAKE_BINARY_DIR}/page)
add_executable(solventia4-page ${CMAKE_SOURCE_DIR}/app/web_main.cpp ${CMAKE_SOURCE_DIR}/src/platform/web/web_platform.cpp
  ${CAPTURE_DIR}/capture_platform.cpp)
target_include_directories(solventia4-page PRIVATE ${CAPTURE_DIR})
target_link_libraries(solventia4-page PRIVATE solventia)
set_target_properties(solventia4-page PROPERTIES OUTPUT_NAME solventia4 SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${PAGE_DIR})
# The same program also runs in a worker, which makes the seeker's
# snapshots (page/solventia4-snapshots.js).
target_link_options(solventia4-page PRIVATE
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sENVIRONMENT=web,worker
  -sEXIT_RUNTIME=0 "-sEXPORTED_RUNTIME_METHODS=['ccall']"
  "SHELL:--preload-file ${NATIVE_BUILD_DIR}/pvorn.qpk@/pvorn.qpk" "SHELL:--preload-file ${NATIVE_BUILD_DIR}/pump2.xm@/pump2.xm")
set_property(TARGET solventia4-page APPEND PROPERTY LINK_DEPENDS ${NATIVE_BUILD_DIR}/pvorn.qpk ${NATIVE_BUILD_DIR}/pump2.xm)

file(GLOB PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/web/page/*)
add_custom_target(web-page-files ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PAGE_FILES} ${PAGE_DIR}/
  DEPENDS ${PAGE_FILES} VERBATIM)

# The page in headless Chromium (puppeteer-core from tests/web, installed
# there by scripts/web.sh with npm ci).
add_test(NAME web_page_in_chromium
  COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/tests/web/page_in_chromium.mjs
    ${PAGE_DIR} ${NATIVE_BUILD_DIR}/solventia4-capture ${NATIVE_BUILD_DIR})
set_tests_properties(web_page_in_chromium PROPERTIES TIMEOUT 600)
add_test(NAME web_page_size COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/tests/web/page_size.mjs ${PAGE_DIR})
# The page's server (scripts/serve-page.mjs) against its table of cases.
add_test(NAME web_serve_page COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/tests/web/serve_page_cases.mjs)
set_tests_properties(web_serve_page PROPERTIES TIMEOUT 300)
