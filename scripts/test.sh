#!/usr/bin/env bash
# Set-up, build, then every test (unit tests and end-to-end scenarios) under wine and Xvfb.
# Extra arguments go to ctest, e.g.  scripts/test.sh -R update_task
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${VEMO_BUILD_DIR:-build}
bash scripts/setup.sh
bash scripts/build.sh
trap '"$BUILD_DIR/wine-run.sh" --kill >/dev/null 2>&1 || true' EXIT
# Most of a test's time is Wine starting a process and waiting for it, not CPU: run at least 8 at
# once even on a small machine.
jobs=$(nproc); [ "$jobs" -ge 8 ] || jobs=8
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" "$@"
