# Pictures, font and licences, generated into the build folder at build time so
# that the program finds them beside itself. The built-in font is a subset of the
# shipped one holding every character the game can show.
set(TORIVEL_STAGE ${CMAKE_BINARY_DIR})
set(ASSET_TOOLS ${CMAKE_SOURCE_DIR}/tools/assets)
set(GEN ${CMAKE_BINARY_DIR}/gen)
file(MAKE_DIRECTORY ${GEN} ${TORIVEL_STAGE}/assets/icons ${TORIVEL_STAGE}/assets/fonts)

# The npm packages pinned by DIR/package-lock.json, installed at build time by
# the target TARGET; STAMP_VAR names the file to depend on. Every target with a
# command that uses them must also depend on TARGET: the Makefile generators give
# each target its own copy of the install rule, and two `npm ci` in one folder
# at once break each other (ETXTBSY, ENOTEMPTY).
function(torivel_npm_packages dir target stamp_var what)
  set(stamp ${dir}/node_modules/.package-lock.json)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${NPM} ci --prefix ${dir} --no-audit --no-fund --loglevel=error
    DEPENDS ${dir}/package-lock.json
    COMMENT "Installing ${what}")
  add_custom_target(${target} DEPENDS ${stamp})
  set(${stamp_var} ${stamp} PARENT_SCOPE)
endfunction()

# Fonts for pages are WOFF2 when python3 can compress them, else TrueType.
execute_process(COMMAND /usr/bin/python3 -c "import brotli" RESULT_VARIABLE no_brotli OUTPUT_QUIET ERROR_QUIET)
if(no_brotli EQUAL 0)
  set(TORIVEL_WEB_FONT_EXT woff2)
  set(TORIVEL_WEB_FONT_FLAVOR --flavor=woff2)
else()
  set(TORIVEL_WEB_FONT_EXT ttf)
  set(TORIVEL_WEB_FONT_FLAVOR)
endif()

torivel_npm_packages(${ASSET_TOOLS} torivel_npm_assets NODE_MODULES_STAMP "the asset tools' packages")

file(GLOB OWN_SVGS CONFIGURE_DEPENDS ${ASSET_TOOLS}/svg/*.svg)
set(ICONS_STAMP ${GEN}/icons.stamp)
add_custom_command(
  OUTPUT ${ICONS_STAMP}
  COMMAND ${NODE} ${ASSET_TOOLS}/build-icons.mjs ${TORIVEL_STAGE}/assets/icons
  COMMAND ${CMAKE_COMMAND} -E touch ${ICONS_STAMP}
  DEPENDS ${NODE_MODULES_STAMP} ${ASSET_TOOLS}/build-icons.mjs ${ASSET_TOOLS}/icon-map.json ${OWN_SVGS}
  COMMENT "Rendering the pictures")

set(SHIPPED_FONT ${TORIVEL_STAGE}/NotoSansKR-VF.ttf)
add_custom_command(
  OUTPUT ${SHIPPED_FONT}
  COMMAND ${NODE} ${ASSET_TOOLS}/font.mjs ${SHIPPED_FONT}
  DEPENDS ${NODE_MODULES_STAMP} ${ASSET_TOOLS}/font.mjs
  COMMENT "Copying the Korean font")

file(GLOB_RECURSE TEXT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/*.cpp ${CMAKE_SOURCE_DIR}/game/*.h)
set(GAME_CHARS ${GEN}/game_chars.txt)
add_custom_command(
  OUTPUT ${GAME_CHARS}
  COMMAND ${Python3_EXECUTABLE} ${ASSET_TOOLS}/game-chars.py ${GAME_CHARS} ${TEXT_SOURCES}
  DEPENDS ${ASSET_TOOLS}/game-chars.py ${TEXT_SOURCES}
  COMMENT "Collecting the characters the game shows")

set(DEFAULT_FONT_TTF ${GEN}/default_font.ttf)
add_custom_command(
  OUTPUT ${DEFAULT_FONT_TTF}
  COMMAND bash ${ASSET_TOOLS}/subset-font.sh ${SHIPPED_FONT} ${DEFAULT_FONT_TTF} ${GAME_CHARS}
  DEPENDS ${SHIPPED_FONT} ${GAME_CHARS} ${ASSET_TOOLS}/subset-font.sh
  COMMENT "Subsetting the built-in font")

set(TORIVEL_DEFAULT_FONT_CPP ${GEN}/default_font.cpp)
add_custom_command(
  OUTPUT ${TORIVEL_DEFAULT_FONT_CPP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/embed_file.py ${DEFAULT_FONT_TTF} ${TORIVEL_DEFAULT_FONT_CPP}
          DEFAULT_FONT_DATA DEFAULT_FONT_SIZE
  DEPENDS ${DEFAULT_FONT_TTF} ${CMAKE_SOURCE_DIR}/tools/embed_file.py
  COMMENT "Compiling in the built-in font")

# On the files, not the folder: a folder's time changes only when a file comes or goes.
file(GLOB LICENSE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/licenses/*)
set(LICENSES_STAMP ${GEN}/licenses.stamp)
add_custom_command(
  OUTPUT ${LICENSES_STAMP}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets/licenses ${TORIVEL_STAGE}/assets/licenses
  COMMAND ${CMAKE_COMMAND} -E touch ${LICENSES_STAMP}
  DEPENDS ${LICENSE_FILES}
  COMMENT "Copying the licences")

# A labelled sheet of all the pictures at the play screen's size, for reviewing the set.
set(CONTACT_SHEET ${TORIVEL_STAGE}/assets/licenses/pictures-contact-sheet.png)
add_custom_command(
  OUTPUT ${CONTACT_SHEET}
  COMMAND ${NODE} ${ASSET_TOOLS}/contact-sheet.mjs ${TORIVEL_STAGE}/assets/icons ${SHIPPED_FONT} ${CONTACT_SHEET}
  DEPENDS ${ICONS_STAMP} ${SHIPPED_FONT} ${ASSET_TOOLS}/contact-sheet.mjs ${ASSET_TOOLS}/icon-map.json
  COMMENT "Drawing the pictures' contact sheet")

add_custom_target(torivel_assets DEPENDS ${ICONS_STAMP} ${SHIPPED_FONT} ${LICENSES_STAMP} ${CONTACT_SHEET})
add_dependencies(torivel_assets torivel_npm_assets)
