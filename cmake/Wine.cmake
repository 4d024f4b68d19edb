# Test programs are Windows programs: CTest runs them through wine, in a private prefix of this build.
find_program(VEMO_WINE wine REQUIRED)
find_program(VEMO_WINESERVER wineserver PATHS /usr/lib/wine /usr/bin REQUIRED)
set(VEMO_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")

# Tests that need the Chinese ANSI code page (936) run wine under a zh_CN locale: wine takes its
# code pages from the Unix locale. The locale is compiled into the build folder (Debian's "locales"
# package holds its source), so the machine's own locale set stays as it is.
set(VEMO_TEST_LOCALES "${CMAKE_BINARY_DIR}/locale")
if(NOT EXISTS "${VEMO_TEST_LOCALES}/zh_CN.UTF-8/LC_CTYPE")
  file(MAKE_DIRECTORY "${VEMO_TEST_LOCALES}")
  execute_process(COMMAND localedef -i zh_CN -f UTF-8 "${VEMO_TEST_LOCALES}/zh_CN.UTF-8"
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT EXISTS "${VEMO_TEST_LOCALES}/zh_CN.UTF-8/LC_CTYPE")
    message(WARNING "localedef could not build zh_CN.UTF-8 (package locales): tests of Chinese file names will fail")
  endif()
endif()
# The runner finds the locale there when VEMO_WINE_LANG names it.
set(VEMO_WINE_CHINESE_ENV "VEMO_WINE_LANG=zh_CN.UTF-8")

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

