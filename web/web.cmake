# The browser build, included by CMakeLists.txt under Emscripten (scripts/web.sh build): the
# core, the lessons' set-up and the web host, compiled into a static site. SDL, zlib, the headless host and its
# files, the tests and the benchmarks stay out.
#
# The site, in FOURSTROKE_SITE_DIR: index.html; fourstroke.js, which is web/page.js (the page's
# side of the host) and web/lesson.js (a lesson's set-up) in front of Emscripten's loader;
# fourstroke.wasm.
set(FOURSTROKE_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the browser build's site goes")

# The program leaves a screen by throwing: C++ exceptions on, everywhere.
add_compile_options(-fexceptions)

file(GLOB CORE_SOURCES CONFIGURE_DEPENDS ${CORE_SOURCE_GLOBS})
add_library(fourstroke_core STATIC ${CORE_SOURCES})
target_include_directories(fourstroke_core PUBLIC src ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(fourstroke_core PUBLIC FOURSTROKE_VERSION="${PROJECT_VERSION}")

file(GLOB LESSON_SOURCES CONFIGURE_DEPENDS ${LESSON_SOURCE_GLOBS})
add_library(fourstroke_lesson STATIC ${LESSON_SOURCES})
target_link_libraries(fourstroke_lesson PUBLIC fourstroke_core)

add_executable(fourstroke src/hosts/web/web_host.cpp)
target_link_libraries(fourstroke PRIVATE fourstroke_lesson)
set(FOURSTROKE_PAGE_JS ${CMAKE_SOURCE_DIR}/web/page.js)
# The Share button's QR encoder, an npm package (web/package.json, installed by scripts/web.sh),
# goes in front of lesson.js, which uses it.
set(FOURSTROKE_QR_JS ${CMAKE_SOURCE_DIR}/web/node_modules/qrcode-generator/dist/qrcode.js)
if(NOT EXISTS ${FOURSTROKE_QR_JS})
  message(FATAL_ERROR "${FOURSTROKE_QR_JS} is missing: scripts/web.sh build installs it "
                      "(npm ci --prefix web)")
endif()
set(FOURSTROKE_LESSON_JS ${CMAKE_SOURCE_DIR}/web/lesson.js)
target_link_options(fourstroke PRIVATE
  -fexceptions
  # The program's waits yield to the browser. Its deepest wait (a handler's key poll inside
  # the frame loop) saves little stack; the margin is cheap.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sENVIRONMENT=web -sFILESYSTEM=0
  "SHELL:--pre-js ${FOURSTROKE_PAGE_JS}" "SHELL:--pre-js ${FOURSTROKE_QR_JS}"
  "SHELL:--pre-js ${FOURSTROKE_LESSON_JS}")
set_target_properties(fourstroke PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${FOURSTROKE_SITE_DIR}
  LINK_DEPENDS "${FOURSTROKE_PAGE_JS};${FOURSTROKE_QR_JS};${FOURSTROKE_LESSON_JS}")

# The page's "Source" link: FOURSTROKE_SOURCE_URL where the sources are published, or else an
# archive of the program's sources (what builds it, without tests and pictures) in the site.
set(FOURSTROKE_SOURCE_URL "" CACHE STRING "Where the page's Source link points (empty: an archive in the site)")
set(FOURSTROKE_SOURCE_ARCHIVE fourstroke-${PROJECT_VERSION}-source.tar.gz)
if(FOURSTROKE_SOURCE_URL)
  set(FOURSTROKE_SOURCE_LINK "${FOURSTROKE_SOURCE_URL}")
else()
  set(FOURSTROKE_SOURCE_LINK "${FOURSTROKE_SOURCE_ARCHIVE}")
  file(GLOB_RECURSE FOURSTROKE_SOURCE_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
       ${CMAKE_SOURCE_DIR}/src/* ${CMAKE_SOURCE_DIR}/web/* ${CMAKE_SOURCE_DIR}/scripts/*)
  # The npm packages the site bundles are installed from web/package-lock.json, not archived.
  list(FILTER FOURSTROKE_SOURCE_FILES EXCLUDE REGEX "^web/node_modules/")
  list(APPEND FOURSTROKE_SOURCE_FILES CMakeLists.txt README.md .clang-format)
  add_custom_command(OUTPUT ${FOURSTROKE_SITE_DIR}/${FOURSTROKE_SOURCE_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E tar czf ${FOURSTROKE_SITE_DIR}/${FOURSTROKE_SOURCE_ARCHIVE}
            ${FOURSTROKE_SOURCE_FILES}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DEPENDS ${FOURSTROKE_SOURCE_FILES}
    COMMENT "Archiving the sources for the page's Source link")
  add_custom_target(fourstroke_source ALL DEPENDS ${FOURSTROKE_SITE_DIR}/${FOURSTROKE_SOURCE_ARCHIVE})
endif()

configure_file(${CMAKE_SOURCE_DIR}/web/index.html ${FOURSTROKE_SITE_DIR}/index.html @ONLY)
# The ready lessons: links that open the program set up (lesson/lesson_setup.h).
configure_file(${CMAKE_SOURCE_DIR}/web/lessons.html ${FOURSTROKE_SITE_DIR}/lessons.html COPYONLY)
