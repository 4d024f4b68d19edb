# Test programs are Windows programs: CTest runs them through wine, in a private prefix of this build.
# A 32-bit build runs under /usr/bin/wine (which picks the 32-bit loader when wine32 is installed);
# a 64-bit build runs under the 64-bit loader itself, so it never needs 32-bit support of the host.
if(VEMO_MINGW_PREFIX STREQUAL "x86_64-w64-mingw32")
  set(VEMO_ARCH x86_64)
  find_program(VEMO_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
  set(VEMO_WINE_LOADER "${VEMO_WINE}")
else()
  set(VEMO_ARCH i686)
  find_program(VEMO_WINE wine PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  set(VEMO_WINE_LOADER "")
endif()
find_program(VEMO_WINESERVER wineserver PATHS /usr/lib/wine /usr/bin NO_DEFAULT_PATH REQUIRED)
# The runner passes a program's output on through a small Python helper (it sees whether anything
# was printed).
find_program(VEMO_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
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

# Where the test prefix sends the shell's "open" of http and https addresses: the echo stand-in,
# which records the address in the file VEMO_ECHO_FILE names (nothing when unset), so no test ever
# starts a browser.
set(VEMO_URL_OPENER "${CMAKE_BINARY_DIR}/tests/support/cmdline_echo.exe")
set(VEMO_GUI_DRIVER "${CMAKE_BINARY_DIR}/tests/support/gui_driver.exe")
set(VEMO_DESKTOP_KEEPER "${CMAKE_BINARY_DIR}/tests/support/desktop_keeper.exe")

configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in" "${CMAKE_BINARY_DIR}/wine-run.sh" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The 32-bit build's programs also run under qemu-i386's user-mode emulation of wine's 32-bit
# loader, in a prefix the 64-bit loader makes: a few chosen test programs run so on every host,
# also on one whose kernel runs no 32-bit programs (tests/unit/CMakeLists.txt, vemo_emulated_test).
if(VEMO_ARCH STREQUAL "i686")
  find_program(VEMO_QEMU_I386 qemu-i386 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(VEMO_WINE32 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(VEMO_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_path(VEMO_WINE32_PE_FOLDER kernel32.dll PATHS /usr/lib/i386-linux-gnu/wine/i386-windows NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  find_file(VEMO_WINE_INF wine.inf PATHS /usr/share/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(VEMO_QEMU_I386 AND VEMO_WINE32 AND VEMO_WINE64 AND VEMO_WINE32_PE_FOLDER AND VEMO_WINE_INF)
    set(VEMO_WINE_EMULATED "${CMAKE_BINARY_DIR}/wine-emulated.sh")
    configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-emulated.sh.in" "${VEMO_WINE_EMULATED}" @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    message(WARNING "qemu-i386 (package qemu-user), wine's 32-bit loader or its 32-bit PE files are missing: "
                    "no 32-bit test program runs emulated")
  endif()
endif()
# The prefix is made by the runner on its first use (or by "wine-run.sh --init"), not by the build:
# building never runs wine, so a host that cannot run this build's programs can still build them.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run.sh")

# How the runner starts a program (the start made once more, output passed through, the program
# killed with the runner), checked with a stand-in for wine: a few seconds, no wine needed.
enable_testing()
add_test(NAME wine_run.starts
         COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/wine-run-check.sh"
                 "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in" "${VEMO_PYTHON3}")
set_tests_properties(wine_run.starts PROPERTIES TIMEOUT 60 LABELS runner)
