#!/usr/bin/env bash
# Configures and builds both trees: build/i686 (the shipped 32-bit programs, also copied to dist/)
# and build/x86_64 (the same code for 64-bit Windows, for hosts without 32-bit support). Assumes
# scripts/setup.sh ran. VEMO_BUILD_ROOT moves the trees (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_ROOT=${VEMO_BUILD_ROOT:-build}
launcher=()
# Compiled objects are kept beside the dependency cache, so a fresh clone builds in seconds.
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-${VEMO_DEPS_CACHE:-/var/cache/vemo-deps}/ccache}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
for arch in i686 x86_64; do
  echo "build: $BUILD_ROOT/$arch (${arch}-w64-mingw32)"
  cmake -S . -B "$BUILD_ROOT/$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/toolchain-$arch-w64-mingw32.cmake" "${launcher[@]}" >/dev/null
  cmake --build "$BUILD_ROOT/$arch" -j "$(nproc)"
done
