# The Windows program, cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake)
# against the static libraries of tools/windows/build-deps.sh. One torivel.exe
# that needs only Windows' own DLLs, with its icon and version information, and
# the CPack ZIP and per-user NSIS installer.
enable_language(RC)

find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(SDL2_image REQUIRED CONFIG)
# The static targets do not carry SDL2 itself: it comes last.
set(TORIVEL_SDL_LIBS SDL2_ttf::SDL2_ttf-static SDL2_image::SDL2_image-static SDL2::SDL2-static shell32 ole32)
set(TORIVEL_PLATFORM_SOURCE game/platforms/windows/platform_windows.cpp)
# wingdi.h's ERROR and friends stay out of our sources.
set(TORIVEL_PLATFORM_DEFINES WIN32_LEAN_AND_MEAN NOMINMAX)
# The C and C++ runtimes and winpthreads linked in, for the program and the tests.
add_link_options(-static $<$<CONFIG:Release>:-s>)
# GCC 12 reports a false overlap in std::string concatenation at -O3 (its bug 105329).
add_compile_options(-Wno-restrict)

# The libraries' prefix (for their licence texts): <prefix>/lib/cmake/SDL2.
get_filename_component(TORIVEL_WINDOWS_DEPS_PREFIX "${SDL2_DIR}/../../.." ABSOLUTE)

set(TORIVEL_VERSION_MAJOR 1)
set(TORIVEL_VERSION_MINOR 0)
set(TORIVEL_VERSION_PATCH 0)
set(TORIVEL_VERSION "${TORIVEL_VERSION_MAJOR}.${TORIVEL_VERSION_MINOR}.${TORIVEL_VERSION_PATCH}")

# The program's icon, made from one of our pictures (they are rendered 256 x 256).
set(TORIVEL_ICON ${CMAKE_BINARY_DIR}/gen/torivel.ico)
find_program(MAGICK_CONVERT convert REQUIRED)
add_custom_command(
  OUTPUT ${TORIVEL_ICON}
  COMMAND ${MAGICK_CONVERT} "${TORIVEL_STAGE}/assets/icons/사과.png" -background none -define icon:auto-resize=256,64,48,32,16 ${TORIVEL_ICON}
  DEPENDS ${ICONS_STAMP}
  COMMENT "Making the program's icon"
  VERBATIM)

function(torivel_windows_program target)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/torivel.rc.in ${CMAKE_BINARY_DIR}/gen/torivel.rc @ONLY)
  set_source_files_properties(${CMAKE_BINARY_DIR}/gen/torivel.rc PROPERTIES OBJECT_DEPENDS ${TORIVEL_ICON})
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/gen/torivel.rc)
  # A GUI program (no console window on a double-click), entered through SDL2main.
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  target_link_libraries(${target} PRIVATE SDL2::SDL2main)

  install(TARGETS ${target} RUNTIME DESTINATION .)
  install(DIRECTORY ${TORIVEL_STAGE}/assets DESTINATION .)
  install(FILES ${TORIVEL_STAGE}/NotoSansKR-VF.ttf DESTINATION .)
  # Everything linked in statically brings its licence along.
  # (tools/windows/build-deps.sh collects them per Debian source package.)
  foreach(lib libsdl2 freetype libsdl2-ttf libsdl2-image)
    install(DIRECTORY ${TORIVEL_WINDOWS_DEPS_PREFIX}/share/licenses/${lib} DESTINATION assets/licenses/libraries)
  endforeach()
  install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION assets/licenses/libraries/mingw-w64
          RENAME copyright.txt)

  set(CPACK_PACKAGE_NAME "Torivel")
  set(CPACK_PACKAGE_VENDOR "Torivel")
  set(CPACK_PACKAGE_VERSION "${TORIVEL_VERSION}")
  set(CPACK_PACKAGE_FILE_NAME "torivel-windows-x64")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Torivel")
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_ARCHIVE_THREADS 0)
  # Our own installer script: per user, no administrator, records kept on uninstall.
  set(CPACK_MODULE_PATH ${CMAKE_SOURCE_DIR}/cmake/windows)
  set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS "-INPUTCHARSET UTF8")
  set(CPACK_NSIS_MUI_ICON ${TORIVEL_ICON})
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/windows/CPackProject.cmake)
  set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
  include(CPack)
endfunction()
