#!/usr/bin/env bash
# Set-up, build, then show what the programs do on sample data, on the shipped 32-bit build when
# this host runs 32-bit Windows programs and on the x86_64 build otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_ROOT=${VEMO_BUILD_ROOT:-build}
bash scripts/setup.sh >/dev/null
bash scripts/build.sh >/dev/null
. scripts/arches.sh
runnable_arches "$BUILD_ROOT"
arch=x86_64
case " ${RUNNABLE_ARCHES[*]} " in *" i686 "*) arch=i686 ;; esac
BUILD_DIR="$BUILD_ROOT/$arch"
echo "== Shown on the $arch build ($BUILD_DIR)${I686_SKIP_REASON:+; i686 left out: $I686_SKIP_REASON}"
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
trap '"$BUILD_DIR/wine-run.sh" --kill >/dev/null 2>&1 || true' EXIT

echo
echo "== The updater's version-list reader on demo/sample-version-list.json"
"$BUILD_DIR/wine-run.sh" "$BUILD_DIR/demo/versionlist_tool.exe" "$(winpath "$(pwd)/demo/sample-version-list.json")" | tr -d '\r'
echo
echo "== The same list with \"flag\" given as a number"
tmp=$(mktemp --suffix=.json)
echo '{"flag":1,"version_list":[]}' > "$tmp"
"$BUILD_DIR/wine-run.sh" "$BUILD_DIR/demo/versionlist_tool.exe" "$(winpath "$tmp")" | tr -d '\r' || true
rm -f "$tmp"

echo
echo "== The updater's data path: HTTPS download, MD5 check, unpacking (demo/demo_patch.py)"
/usr/bin/python3 demo/demo_patch.py "$BUILD_DIR"

echo
echo "== The prompt window of both programs, photographed under Xvfb"
bash tests/support/screenshot_prompts.sh "$BUILD_DIR" 2>/dev/null | sed 's/^/  /'
