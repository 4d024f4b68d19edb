#!/usr/bin/env bash
# Configures and builds everything into build/ (or $VEMO_BUILD_DIR); assumes scripts/setup.sh ran.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${VEMO_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
