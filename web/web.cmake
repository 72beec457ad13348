# The browser build, included by CMakeLists.txt under Emscripten (scripts/web.sh build): the
# core and a lesson's set-up (fourstroke_core and fourstroke_lesson, which CMakeLists.txt
# defines for both builds) and the web host, compiled into a static site. SDL, zlib, the
# headless host and its files, the tests and the benchmarks stay out.
#
# The site, in FOURSTROKE_SITE_DIR: index.html; fourstroke.js, which is the page's side of the
# host (web/main.js and the modules it imports, bundled) in front of Emscripten's loader;
# fourstroke.wasm; the web app manifest, the icon and the service worker; fourstroke.html, the
# whole program in one file (the same program linked once more with the WebAssembly inlined),
# which runs from a folder with no server; and lessons.html, the ready lessons.
# web/make_site.py writes the pages.
set(FOURSTROKE_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the browser build's site goes")

# The page's side: web/main.js and the ES modules it imports, with the npm packages they use
# (the Share button's QR encoder), bundled by esbuild into one script in front of Emscripten's
# loader. Both are installed from the workspace's package-lock.json by scripts/web.sh.
set(FOURSTROKE_ESBUILD ${CMAKE_SOURCE_DIR}/node_modules/.bin/esbuild)
if(NOT EXISTS ${FOURSTROKE_ESBUILD})
  message(FATAL_ERROR "${FOURSTROKE_ESBUILD} is missing: scripts/web.sh build installs it "
                      "(npm ci)")
endif()
file(GLOB FOURSTROKE_PAGE_MODULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.js)
list(FILTER FOURSTROKE_PAGE_MODULES EXCLUDE REGEX "/(loader|service-worker)\\.js$")
set(FOURSTROKE_PAGE_JS ${CMAKE_BINARY_DIR}/page/page.js)
add_custom_command(OUTPUT ${FOURSTROKE_PAGE_JS}
  COMMAND ${FOURSTROKE_ESBUILD} ${CMAKE_SOURCE_DIR}/web/main.js --bundle --format=iife
          --target=es2020 --log-level=warning --outfile=${FOURSTROKE_PAGE_JS}
  DEPENDS ${FOURSTROKE_PAGE_MODULES} ${CMAKE_SOURCE_DIR}/package-lock.json
  COMMENT "Bundling the page's modules")
add_custom_target(fourstroke_page_js DEPENDS ${FOURSTROKE_PAGE_JS})
set(FOURSTROKE_WEB_LINK_OPTIONS
  -fexceptions
  # The program's waits yield to the browser. Its deepest wait (a handler's key poll inside
  # the frame loop) saves little stack; the margin is cheap.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sENVIRONMENT=web -sFILESYSTEM=0
  "SHELL:--pre-js ${FOURSTROKE_PAGE_JS}")

add_executable(fourstroke src/hosts/web/web_host.cpp)
target_link_libraries(fourstroke PRIVATE fourstroke_lesson)
target_link_options(fourstroke PRIVATE ${FOURSTROKE_WEB_LINK_OPTIONS})
set_target_properties(fourstroke PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${FOURSTROKE_SITE_DIR}
  LINK_DEPENDS "${FOURSTROKE_PAGE_JS}")
add_dependencies(fourstroke fourstroke_page_js)

# The same program with its WebAssembly inside the script, for the one-file page.
add_executable(fourstroke_one_file src/hosts/web/web_host.cpp)
target_link_libraries(fourstroke_one_file PRIVATE fourstroke_lesson)
target_link_options(fourstroke_one_file PRIVATE ${FOURSTROKE_WEB_LINK_OPTIONS} -sSINGLE_FILE=1)
set_target_properties(fourstroke_one_file PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/one-file
  LINK_DEPENDS "${FOURSTROKE_PAGE_JS}")
add_dependencies(fourstroke_one_file fourstroke_page_js)

# The page's "Source" link: FOURSTROKE_SOURCE_URL where the sources are published, or else an
# archive of the program's sources (what builds it, without tests and pictures) in the site.
set(FOURSTROKE_SOURCE_URL "" CACHE STRING "Where the page's Source link points (empty: an archive in the site)")
set(FOURSTROKE_SOURCE_ARCHIVE fourstroke-${PROJECT_VERSION}-source.tar.gz)
if(FOURSTROKE_SOURCE_URL)
  set(FOURSTROKE_SOURCE_LINK "${FOURSTROKE_SOURCE_URL}")
else()
  set(FOURSTROKE_SOURCE_LINK "${FOURSTROKE_SOURCE_ARCHIVE}")
  file(GLOB_RECURSE FOURSTROKE_SOURCE_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
       ${CMAKE_SOURCE_DIR}/src/* ${CMAKE_SOURCE_DIR}/web/* ${CMAKE_SOURCE_DIR}/scripts/*
       ${CMAKE_SOURCE_DIR}/tools/* ${CMAKE_SOURCE_DIR}/data/*)
  # The npm packages the site bundles are installed from the workspace's package-lock.json
  # (npm ci, which wants the package.json of each of its parts), not archived.
  list(FILTER FOURSTROKE_SOURCE_FILES EXCLUDE REGEX "(^|/)node_modules/")
  list(APPEND FOURSTROKE_SOURCE_FILES CMakeLists.txt README.md CHANGELOG.md .clang-format
       package.json package-lock.json tests/web/package.json bench/web/package.json)
  add_custom_command(OUTPUT ${FOURSTROKE_SITE_DIR}/${FOURSTROKE_SOURCE_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E tar czf ${FOURSTROKE_SITE_DIR}/${FOURSTROKE_SOURCE_ARCHIVE}
            ${FOURSTROKE_SOURCE_FILES}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DEPENDS ${FOURSTROKE_SOURCE_FILES}
    COMMENT "Archiving the sources for the page's Source link")
  add_custom_target(fourstroke_source ALL DEPENDS ${FOURSTROKE_SITE_DIR}/${FOURSTROKE_SOURCE_ARCHIVE})
  # The service worker keeps the archive too: its digest is in the worker's version.
  set(FOURSTROKE_SITE_SOURCE_ARCHIVE ${FOURSTROKE_SITE_DIR}/${FOURSTROKE_SOURCE_ARCHIVE})
endif()

# The pages, the manifest, the icon and the service worker.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(FOURSTROKE_SITE_FILES index.html fourstroke.html lessons.html service-worker.js
    fourstroke.webmanifest icon.png)
list(TRANSFORM FOURSTROKE_SITE_FILES PREPEND ${FOURSTROKE_SITE_DIR}/ OUTPUT_VARIABLE FOURSTROKE_SITE_OUTPUTS)
add_custom_command(OUTPUT ${FOURSTROKE_SITE_OUTPUTS}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/web/make_site.py
          --web-dir ${CMAKE_SOURCE_DIR}/web --site-dir ${FOURSTROKE_SITE_DIR}
          --one-file-js $<TARGET_FILE:fourstroke_one_file>
          --source-link "${FOURSTROKE_SOURCE_LINK}" --program-version ${PROJECT_VERSION}
  DEPENDS fourstroke fourstroke_one_file ${FOURSTROKE_SITE_SOURCE_ARCHIVE} ${CMAKE_SOURCE_DIR}/web/make_site.py
          ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/lessons.html
          ${CMAKE_SOURCE_DIR}/web/service-worker.js ${CMAKE_SOURCE_DIR}/web/loader.js
          ${CMAKE_SOURCE_DIR}/web/fourstroke.webmanifest ${CMAKE_SOURCE_DIR}/web/icon.png
  COMMENT "Writing the site's pages, the lessons, the manifest and the service worker")
add_custom_target(fourstroke_site ALL DEPENDS ${FOURSTROKE_SITE_OUTPUTS})
