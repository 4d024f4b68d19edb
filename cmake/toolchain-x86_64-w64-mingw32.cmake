# Cross-compiling for 64-bit Windows: the same code and tests, for hosts that cannot run 32-bit programs.
set(VEMO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake")
