# The served bundle of the browser build: OUT/bundle holds exactly what the page
# loads (no CMake files, libraries or unused fonts), the app manifest with its
# icons, the research note the guide names, records.html
# (the records view for a file received from elsewhere), a service worker
# that precaches all of it, and .br / .gz copies for the server
# (tools/web/site.mjs, tools/web/serve.mjs).

set(WEB_TOOLS ${CMAKE_SOURCE_DIR}/tools/web)
torivel_npm_packages(${WEB_TOOLS} torivel_npm_web_tools WEB_TOOLS_STAMP "the service worker tool's packages")

function(torivel_web_site target)
  set(out ${CMAKE_BINARY_DIR})
  set(web ${CMAKE_SOURCE_DIR}/web)
  set(extras)
  foreach(f manifest.webmanifest)
    add_custom_command(
      OUTPUT ${out}/${f}
      COMMAND ${CMAKE_COMMAND} -E copy ${web}/${f} ${out}/${f}
      DEPENDS ${web}/${f}
      COMMENT "Copying the page's ${f}")
    list(APPEND extras ${out}/${f})
  endforeach()

  set(icons ${out}/icons/torivel-icon-192.png ${out}/icons/torivel-icon-512.png)
  add_custom_command(
    OUTPUT ${icons}
    COMMAND ${NODE} ${WEB_TOOLS}/app-icons.mjs ${out}/icons
    DEPENDS ${NODE_MODULES_STAMP} ${WEB_TOOLS}/app-icons.mjs ${ASSET_TOOLS}/svg/persimmon.svg
    COMMENT "Drawing the app icons")

  torivel_records_web(${out} records_target)

  set(site ${out}/bundle)
  add_custom_command(
    OUTPUT ${site}/sw.js
    COMMAND ${NODE} ${WEB_TOOLS}/site.mjs ${out} ${site} ${page_files}
    DEPENDS ${target} ${target}_page ${records_target} ${extras} ${icons} ${WEB_TOOLS_STAMP} ${TORIVEL_RESEARCH_NOTE}
            ${WEB_TOOLS}/site.mjs ${out}/records/records-menu.js ${out}/records/records-view.js
            ${TORIVEL_RECORDS_HTML} ${page_outputs}
    COMMENT "Laying out the served bundle")
  add_custom_target(${target}_site ALL DEPENDS ${site}/sw.js)
  add_dependencies(${target}_site ${target} ${target}_page ${records_target} torivel_assets torivel_research_note torivel_npm_web_tools
    torivel_records_html)

  # Renewed by every build that got through, whether or not a file changed: the
  # browser tests refuse a bundle whose sources are newer (tests/web/run.sh).
  add_custom_target(${target}_built ALL COMMAND ${CMAKE_COMMAND} -E touch ${out}/bundle.stamp VERBATIM)
  add_dependencies(${target}_built ${target}_site torivel_records_html)
endfunction()
