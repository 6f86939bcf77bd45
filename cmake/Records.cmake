# The progress view of the session records (web/records), bundled with esbuild.
# Both builds make records.html, one file with the view and its font inlined,
# which a caregiver opens in a browser to see a session file: the desktop build
# puts it beside the program (and installs it there); the browser build keeps it
# in its folder for the tests. The browser build also makes the view's two
# scripts for the page (torivel_records_web, called from cmake/Web.cmake).

set(RECORDS_SRC ${CMAKE_SOURCE_DIR}/web/records)
torivel_npm_packages(${RECORDS_SRC} torivel_npm_records RECORDS_MODULES_STAMP "the records view's packages")

file(GLOB RECORDS_SOURCES CONFIGURE_DEPENDS ${RECORDS_SRC}/*.js ${RECORDS_SRC}/*.css ${RECORDS_SRC}/*.html)
set(RECORDS_TOOL ${CMAKE_SOURCE_DIR}/tools/web/records.mjs)

# records.html's own font: the shipped one cut down to the view's characters.
# (A page opened from the disk may not load a font file beside it.)
set(RECORDS_FONT ${GEN}/records-font.${TORIVEL_WEB_FONT_EXT})
add_custom_command(
  OUTPUT ${GEN}/records_chars.txt
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web/page-chars.py ${GEN}/records_chars.txt
          ${CMAKE_SOURCE_DIR}/tools/web/records-ascii.txt ${RECORDS_SOURCES}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/web/page-chars.py ${CMAKE_SOURCE_DIR}/tools/web/records-ascii.txt ${RECORDS_SOURCES}
  COMMENT "Collecting the records view's characters")
add_custom_command(
  OUTPUT ${RECORDS_FONT}
  COMMAND bash ${ASSET_TOOLS}/subset-font.sh ${SHIPPED_FONT} ${GEN}/records-font-subset.ttf ${GEN}/records_chars.txt
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/web/page-chars.py --font ${GEN}/records-font-subset.ttf
          ${TORIVEL_WEB_FONT_FLAVOR} ${RECORDS_FONT} ${GEN}/records-font.json records-font
  DEPENDS ${GEN}/records_chars.txt ${SHIPPED_FONT} ${ASSET_TOOLS}/subset-font.sh
  COMMENT "Subsetting the records view's font")
# Both records.html and the page's view take the font: one target makes it, for
# the same reason as the packages (cmake/Assets.cmake).
add_custom_target(torivel_records_font DEPENDS ${RECORDS_FONT})
add_dependencies(torivel_records_font torivel_assets)

# The file the Windows package and `cmake --install` ship beside the program.
set(TORIVEL_RECORDS_HTML ${TORIVEL_STAGE}/records.html)
add_custom_command(
  OUTPUT ${TORIVEL_RECORDS_HTML}
  COMMAND ${NODE} ${RECORDS_TOOL} --html ${TORIVEL_RECORDS_HTML} --font ${RECORDS_FONT}
  DEPENDS ${RECORDS_MODULES_STAMP} ${RECORDS_TOOL} ${RECORDS_SOURCES} ${RECORDS_FONT}
  COMMENT "Building records.html")
add_custom_target(torivel_records_html ALL DEPENDS ${TORIVEL_RECORDS_HTML})
add_dependencies(torivel_records_html torivel_assets torivel_npm_records torivel_records_font)
if(NOT EMSCRIPTEN)
  install(FILES ${TORIVEL_RECORDS_HTML} DESTINATION .)
endif()

# The page's "기록 보기": OUT/records/records-menu.js (with the page), and
# OUT/records/records-view.js with the view's font (both loaded when the view opens).
function(torivel_records_web out target_var)
  get_filename_component(font_name ${RECORDS_FONT} NAME)
  set(outputs ${out}/records/records-menu.js ${out}/records/records-view.js ${out}/records/${font_name})
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${NODE} ${RECORDS_TOOL} --web ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${RECORDS_FONT} ${out}/records/${font_name}
    DEPENDS ${RECORDS_MODULES_STAMP} ${RECORDS_TOOL} ${RECORDS_SOURCES} ${RECORDS_FONT}
    COMMENT "Bundling the records view")
  add_custom_target(torivel_records_web DEPENDS ${outputs})
  add_dependencies(torivel_records_web torivel_assets torivel_npm_records torivel_records_font)
  set(${target_var} torivel_records_web PARENT_SCOPE)
endfunction()
