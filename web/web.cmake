# The browser build, included by CMakeLists.txt under Emscripten (scripts/web.sh build): the
# core and the web host, compiled into a static site. SDL, zlib, the headless host and its
# files, the tests and the benchmarks stay out.
#
# The site, in FOURSTROKE_SITE_DIR: index.html; fourstroke.js, which is web/page.js (the page's
# side of the host) in front of Emscripten's loader; fourstroke.wasm.
set(FOURSTROKE_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the browser build's site goes")

# The program leaves a screen by throwing: C++ exceptions on, everywhere.
add_compile_options(-fexceptions)

file(GLOB CORE_SOURCES CONFIGURE_DEPENDS ${CORE_SOURCE_GLOBS})
add_library(fourstroke_core STATIC ${CORE_SOURCES})
target_include_directories(fourstroke_core PUBLIC src ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(fourstroke_core PUBLIC FOURSTROKE_VERSION="${PROJECT_VERSION}")

add_executable(fourstroke src/console/host/web_host.cpp)
target_link_libraries(fourstroke PRIVATE fourstroke_core)
set(FOURSTROKE_PAGE_JS ${CMAKE_SOURCE_DIR}/web/page.js)
target_link_options(fourstroke PRIVATE
  -fexceptions
  # The program's waits yield to the browser. Its deepest wait (a handler's key poll inside
  # the frame loop) saves little stack; the margin is cheap.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sENVIRONMENT=web -sFILESYSTEM=0
  --pre-js ${FOURSTROKE_PAGE_JS})
set_target_properties(fourstroke PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${FOURSTROKE_SITE_DIR}
  LINK_DEPENDS ${FOURSTROKE_PAGE_JS})

add_custom_command(TARGET fourstroke POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/web/index.html
          ${FOURSTROKE_SITE_DIR}/index.html)
set_property(TARGET fourstroke APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/index.html)
