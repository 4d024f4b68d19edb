# Test programs are Windows programs: CTest runs them through wine, in a private prefix of this build.
find_program(VEMO_WINE wine REQUIRED)
find_program(VEMO_WINESERVER wineserver PATHS /usr/lib/wine /usr/bin REQUIRED)
set(VEMO_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in" "${CMAKE_BINARY_DIR}/wine-run.sh" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run.sh")

# Creating a prefix takes a while; do it once while building, so tests start at once.
add_custom_command(
  OUTPUT "${VEMO_WINEPREFIX}/.ready"
  COMMAND "${CMAKE_BINARY_DIR}/wine-run.sh" --init
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in"
  COMMENT "Creating the wine prefix for the tests"
  VERBATIM)
add_custom_target(wineprefix ALL DEPENDS "${VEMO_WINEPREFIX}/.ready")
