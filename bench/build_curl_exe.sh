#!/usr/bin/env bash
# Builds the curl command for Windows from the libcurl that scripts/setup.sh built (same source,
# same options), for bench/bench_download.py --curl-exe.   bench/build_curl_exe.sh OUT_DIR
set -euo pipefail
out=${1:?usage: bench/build_curl_exe.sh OUT_DIR}
cache=${VEMO_DEPS_CACHE:-/var/cache/vemo-deps}
tree=$(ls -d "$cache"/build/i686-w64-mingw32/curl-* | head -n1)
[ -f "$tree/src/Makefile" ] || { echo "no configured curl tree in $cache/build/i686-w64-mingw32 (run scripts/setup.sh)"; exit 1; }
make -s -C "$tree/src" curl.exe >/dev/null
mkdir -p "$out"
cp "$tree/src/curl.exe" "$out/"
# The tool links the posix-thread run-time dynamically.
cp /usr/i686-w64-mingw32/lib/libwinpthread-1.dll "$out/"
echo "$out/curl.exe"
