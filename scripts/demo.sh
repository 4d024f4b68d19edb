#!/usr/bin/env bash
# Set-up, build, then both programs at work on a sample client in a fresh wine prefix, on the
# shipped 32-bit build when this host runs 32-bit Windows programs and on the x86_64 build otherwise.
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
echo "== Shown with the $arch build ($BUILD_DIR/dist)${I686_SKIP_REASON:+; i686 left out: $I686_SKIP_REASON}"

echo
echo "== update.exe brings a sample client up to date (demo/demo_update.py)"
# The prefix's desktop needs an X display of its own, beside the private one the window is photographed on.
xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/python3 demo/demo_update.py "$BUILD_DIR"

echo
echo "== remover.exe removes it again (demo/demo_remover.py)"
xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/python3 demo/demo_remover.py "$BUILD_DIR"
