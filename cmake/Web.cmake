# The browser build (configured with emcmake; see tools/web/bundle.sh). SDL2 and
# SDL2_image come as static libraries from the prefix that tools/web/build-deps.sh
# fills, and the bundle lands in the build folder: index.html, the page's script
# and style, its subset font, torivel.js, torivel.wasm and torivel-pictures.data
# (the pictures, fetched by the program after its first frame).

# [SECTION] Libraries
if(DEFINED ENV{TORIVEL_WEB_PREFIX})
  # Emscripten's toolchain looks for packages only inside its find roots.
  list(APPEND CMAKE_PREFIX_PATH "$ENV{TORIVEL_WEB_PREFIX}")
  list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{TORIVEL_WEB_PREFIX}")
endif()
find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_image REQUIRED CONFIG)
set(TORIVEL_SDL_LIBS SDL2_image::SDL2_image-static SDL2::SDL2-static)
# No font renderer and no built-in font: the page draws every text, the canvas
# none. A stand-in SDL_ttf answers the game's font calls as "no font".
set(TORIVEL_TEXT_SOURCES game/platforms/web/web_fontless/fontless.cpp)
set(TORIVEL_TEXT_INCLUDE game/platforms/web/web_fontless)
# The platform file holds the browser entry too, so it is the program's own source
# rather than part of torivel_core (a main inside a static library is never linked in).
set(TORIVEL_PLATFORM_SOURCE)
set(TORIVEL_WEB_ENTRY game/platforms/web/platform_web.cpp)

# [SECTION] The tools' environment
# emcc's JS optimizer (-O1 and above) loads Debian's acorn from /usr/share/nodejs,
# and the system libraries come from the writable cache copy that tools/web/env.sh
# chose when the build was configured. Every compile and link is given both, so
# that `cmake --build build-web` works from any shell, not only one that sourced
# env.sh.
if(DEFINED ENV{EM_CACHE} AND NOT "$ENV{EM_CACHE}" STREQUAL "")
  set(TORIVEL_EM_CACHE "$ENV{EM_CACHE}" CACHE PATH "emscripten's cache for the browser build" FORCE)
endif()
set(TORIVEL_WEB_TOOL_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
if(TORIVEL_EM_CACHE)
  list(APPEND TORIVEL_WEB_TOOL_ENV EM_CACHE=${TORIVEL_EM_CACHE})
endif()
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER ${TORIVEL_WEB_TOOL_ENV})
  set(CMAKE_${lang}_LINKER_LAUNCHER ${TORIVEL_WEB_TOOL_ENV})
endforeach()

# The page's failures reach the game as C++ exceptions that the bridge catches,
# so catching must work. Native wasm exceptions: Debian's prebuilt (frozen)
# emscripten cache holds their system libraries, not those of the JS-emulated ones.
set(TORIVEL_WEB_EXCEPTIONS -fwasm-exceptions)
add_compile_options(${TORIVEL_WEB_EXCEPTIONS})
add_link_options(${TORIVEL_WEB_EXCEPTIONS})

# -O2 for the program and the link: measured against -Os and -Oz (tests/web/measure.mjs),
# its wasm gzips no larger (535 KB against 538 KB) and its frames are no slower.
set(TORIVEL_WEB_OPT -O2 CACHE STRING "Optimisation level of the browser build")
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  set(CMAKE_C_FLAGS_RELEASE "${TORIVEL_WEB_OPT} -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELEASE "${TORIVEL_WEB_OPT} -DNDEBUG")
  set(CMAKE_C_FLAGS_MINSIZEREL "${TORIVEL_WEB_OPT} -DNDEBUG")
  set(CMAKE_CXX_FLAGS_MINSIZEREL "${TORIVEL_WEB_OPT} -DNDEBUG")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/WebSite.cmake)

# [SECTION] The bundle
function(torivel_web_bundle target)
  set(out ${CMAKE_BINARY_DIR})
  set(web ${CMAKE_SOURCE_DIR}/web)
  set_target_properties(${target} PROPERTIES SUFFIX ".js" OUTPUT_NAME torivel)

  # No file is preloaded: the first frame needs none. The pictures come after it
  # in one file (torivel-pictures.data) that the program fetches and writes into
  # the place the game looks for them, base directory "/" plus assets/icons.
  set(icons ${TORIVEL_STAGE}/assets/icons)
  set(pictures ${out}/torivel-pictures.data)
  add_custom_command(
    OUTPUT ${pictures}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web/pack-pictures.py ${pictures} ${icons}
    DEPENDS ${TORIVEL_STAGE}/gen/icons.stamp ${CMAKE_SOURCE_DIR}/tools/web/pack-pictures.py
    COMMENT "Packing the pictures")
  # The pictures' fetch, with the loader's bounded fetch spliced in (see
  # WebPageCopy.cmake): one source for the two.
  set(bounded_fetch ${web}/torivel-fetch.js)
  set(pictures_js ${out}/pre-js/platform_web_pictures.js)
  add_custom_command(
    OUTPUT ${pictures_js}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/pre-js
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/game/platforms/web/platform_web_pictures.js -DOUT=${pictures_js}
            -DFONT=torivel-font.woff2 -DSPLICE=${bounded_fetch} -P ${CMAKE_SOURCE_DIR}/cmake/WebPageCopy.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/game/platforms/web/platform_web_pictures.js ${bounded_fetch}
            ${CMAKE_SOURCE_DIR}/cmake/WebPageCopy.cmake
    COMMENT "Splicing the bounded fetch into the pictures' fetch")
  target_link_options(${target} PRIVATE
    ${TORIVEL_WEB_OPT}
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=33554432
    -sENVIRONMENT=web
    -sEXIT_RUNTIME=0
    -sFORCE_FILESYSTEM=1
    # The platform file's JavaScript (see each file); it shares the program's scope:
    # the session record's storage, the calls into the page and the pictures' fetch.
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/game/platforms/web/platform_web_records.js"
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/game/platforms/web/platform_web_page.js"
    "SHELL:--pre-js ${pictures_js}"
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=FS
    # The platform file presents only the rows that changed (see platform_web.cpp).
    -Wl,--wrap=SDL_UpdateWindowSurface)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/game/platforms/web/platform_web_records.js
               ${CMAKE_SOURCE_DIR}/game/platforms/web/platform_web_page.js ${pictures_js})

  set(font_name torivel-font.${TORIVEL_WEB_FONT_EXT})

  # The page: copied as it is, except that it names the font file this bundle
  # holds (the sources name torivel-font.woff2). Its styles and classic scripts
  # lie inside index.html (see WebPageCopy.cmake): the styles and the layout rule
  # in the head, before the first paint, the other scripts at the end of the body.
  # They come with the page's first bytes, and the page's own requests (the font,
  # the records menu, the manifest) then go out at once: the first frame at
  # 4 Mbit/s comes some 60 ms sooner than with a request each, and the largest
  # paint sooner too.
  set(page_files index.html)
  set(page_styles ${web}/torivel-page.css ${web}/torivel-people.css)
  set(page_scripts ${web}/torivel-input.js ${web}/torivel-page.js ${web}/torivel-people.js ${web}/torivel-pictures.js
                   ${web}/torivel-loader.js ${web}/torivel-offline.js)
  set(feedback ${out}/torivel-feedback.js)
  # The loader's bounded fetch goes into the loader as it is inlined. (A list
  # goes to the script with "|" between its items: a ";" would split it.)
  set(page_inlined ${page_styles} ${web}/torivel-layout.js ${page_scripts} ${feedback})
  string(REPLACE ";" "|" inline_arg "${page_inlined}")
  set(page_outputs ${out}/index.html)
  add_custom_command(
    OUTPUT ${out}/index.html
    COMMAND ${CMAKE_COMMAND} -DIN=${web}/index.html -DOUT=${out}/index.html -DFONT=${font_name}
            "-DINLINE=${inline_arg}" "-DSPLICE=${bounded_fetch}" -P ${CMAKE_SOURCE_DIR}/cmake/WebPageCopy.cmake
    DEPENDS ${web}/index.html ${page_inlined} ${bounded_fetch} ${CMAKE_SOURCE_DIR}/cmake/WebPageCopy.cmake
    COMMENT "Copying the page, its styles and scripts inside it"
    VERBATIM)

  # The game's feedback texts, from its text table: the page tells the right
  # answer's toast from the wrong one's by them (the payload has no colour).
  add_custom_command(
    OUTPUT ${feedback}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web/feedback-texts.py ${feedback}
            ${CMAKE_SOURCE_DIR}/game/language.cpp
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/web/feedback-texts.py ${CMAKE_SOURCE_DIR}/tools/assets/game-chars.py
            ${CMAKE_SOURCE_DIR}/game/language.cpp
    COMMENT "Writing the page's feedback texts")

  # The page's font: the shipped Noto Sans KR cut down to every character the
  # game can put into a payload and every character of the page's own files.
  # Subsetting fails when the font lacks one of them.
  set(gen ${TORIVEL_STAGE}/gen)
  set(page_chars ${gen}/page_chars.txt)
  set(page_sources ${web}/index.html ${page_styles} ${page_scripts})
  # The menu's records buttons show a line in the page, the sender's among them
  # (the view itself brings its own font when it opens).
  list(APPEND page_sources ${CMAKE_SOURCE_DIR}/web/records/records-menu.js ${CMAKE_SOURCE_DIR}/web/records/records-share.js
       ${CMAKE_SOURCE_DIR}/web/records/records-keeping.js)
  add_custom_command(
    OUTPUT ${page_chars}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web/page-chars.py ${page_chars}
            ${gen}/game_chars.txt ${page_sources}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/web/page-chars.py ${gen}/game_chars.txt ${page_sources}
    COMMENT "Collecting the characters the page shows")

  set(web_font ${out}/${font_name})
  set(web_font_ttf ${gen}/torivel-font.ttf)
  add_custom_command(
    OUTPUT ${web_font} ${gen}/torivel-font.json
    COMMAND bash ${CMAKE_SOURCE_DIR}/tools/assets/subset-font.sh ${TORIVEL_STAGE}/NotoSansKR-VF.ttf ${web_font_ttf}
            ${page_chars}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/web/page-chars.py --font ${web_font_ttf} ${TORIVEL_WEB_FONT_FLAVOR}
            ${web_font} ${gen}/torivel-font.json ${font_name}
    DEPENDS ${page_chars} ${TORIVEL_STAGE}/NotoSansKR-VF.ttf ${CMAKE_SOURCE_DIR}/tools/assets/subset-font.sh
            ${CMAKE_SOURCE_DIR}/tools/web/page-chars.py
    COMMENT "Subsetting the page's font")

  add_custom_target(${target}_page ALL DEPENDS ${page_outputs} ${web_font} ${pictures} ${pictures_js})
  add_dependencies(${target}_page torivel_assets)
  add_dependencies(${target} ${target}_page)

  torivel_web_site(${target})
endfunction()
