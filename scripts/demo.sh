#!/usr/bin/env bash
# Set-up, build, then both programs at work on a sample client in a fresh wine prefix, on the
# shipped 32-bit build when this host runs 32-bit Windows programs and on the x86_64 build otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_ROOT=${VEMO_BUILD_ROOT:-build}

# logged PREFIX LOG COMMAND...: runs a step with its whole output kept in LOG and shows, as they
# come, only its own progress lines (those starting with PREFIX), not the compilers' output; when
# the step fails, the end of LOG is shown and the demo stops.
logged() {
  local prefix=$1 log=$2 rc
  shift 2
  mkdir -p "$(dirname "$log")"
  set +e
  "$@" 2>&1 | tee "$log" | grep --line-buffered "^$prefix"
  rc=${PIPESTATUS[0]}
  set -e
  if [ "$rc" -ne 0 ]; then
    echo "demo: '$*' failed (exit $rc); the end of its output (all of it in $log):" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

echo "== Set-up of this machine (scripts/setup.sh: packages and libraries, several minutes the first time)"
logged "setup: " "$BUILD_ROOT/demo-setup.log" bash scripts/setup.sh
echo "== Both build trees (scripts/build.sh; the compilers' output is in $BUILD_ROOT/demo-build.log)"
logged "build: " "$BUILD_ROOT/demo-build.log" bash scripts/build.sh
. scripts/arches.sh
echo "== Does this host run 32-bit Windows programs? (a probe in the i686 build's prefix, made on its first use)"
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
