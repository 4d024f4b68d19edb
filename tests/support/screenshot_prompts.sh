#!/usr/bin/env bash
# Screenshots of every prompt the two programs show, under a private Xvfb display:
#   tests/support/screenshot_prompts.sh [BUILD_DIR]     -> BUILD_DIR/screenshots/prompt_*.png
# Needs a build (prompt_preview.exe). Each prompt stays up 3 s; the shot is taken in the middle.
set -euo pipefail
BUILD_DIR=$(cd "${1:-build}" && pwd)
if [ -z "${VEMO_SHOT_INSIDE:-}" ]; then
  VEMO_SHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 800x600x24" "$0" "$BUILD_DIR"
fi
OUT="$BUILD_DIR/screenshots"
mkdir -p "$OUT"
PREVIEW="$BUILD_DIR/tests/support/prompt_preview.exe"
for variant in updater uninstaller; do
  "$BUILD_DIR/wine-run.sh" "$PREVIEW" "$variant" 3000 &
  pid=$!
  for n in 1 2; do
    sleep 1.8
    import -window root -crop 480x360+160+120 +repage "$OUT/prompt_${variant}_$n.png"
    sleep 1.2
  done
  wait "$pid"
done
ls "$OUT"/prompt_*.png
