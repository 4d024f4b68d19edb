# Cross-compiling for 32-bit Windows: the programs that ship.
set(VEMO_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake")
