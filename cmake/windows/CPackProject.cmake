# Per-generator settings: the installer is named apart from the zip.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "torivel-windows-x64-setup")
endif()
