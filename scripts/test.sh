#!/usr/bin/env bash
# Set-up, build, then every test (unit tests and end-to-end scenarios) under wine and Xvfb, on each
# architecture this host can run: always the x86_64 build, and the i686 build (the shipped one) when
# a 32-bit Windows program runs here. Extra arguments go to ctest, e.g.  scripts/test.sh -R update_task
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_ROOT=${VEMO_BUILD_ROOT:-build}
bash scripts/setup.sh
bash scripts/build.sh
. scripts/arches.sh
runnable_arches "$BUILD_ROOT"
echo "tests: architectures to test: ${RUNNABLE_ARCHES[*]}"
[ -z "$I686_SKIP_REASON" ] || echo "tests: i686 left out: $I686_SKIP_REASON"
trap 'for a in i686 x86_64; do "$BUILD_ROOT/$a/wine-run.sh" --kill-all >/dev/null 2>&1 || true; done' EXIT
# Most of a test's time is Wine starting a process and waiting for it, not CPU: run at least 8 at
# once even on a small machine.
jobs=$(nproc); [ "$jobs" -ge 8 ] || jobs=8
# Under Wine a test program very rarely stays in its exit after every test in it has passed (seen
# about once in a thousand runs, among the first programs of a run): a test that times out runs once
# more. A test that fails, or times out twice, fails the run.
retry=(--repeat after-timeout:2)
failed=()
for arch in "${RUNNABLE_ARCHES[@]}"; do
  echo
  echo "tests: ==== $arch ($BUILD_ROOT/$arch) ===="
  if ! xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '"$1/wine-run.sh" --serve || echo "tests: could not start the wine server of $1" >&2; tree=$1; shift; ctest --test-dir "$@"; rc=$?; "$tree/wine-run.sh" --kill-all; exit $rc' \
      run "$BUILD_ROOT/$arch" "$BUILD_ROOT/$arch" --output-on-failure -j "$jobs" "${retry[@]}" "$@" 2>&1 \
      | tee "$BUILD_ROOT/$arch/test-run.log"; then
    failed+=("$arch")
  fi
done
# A run's end is what a reader sees first: name again what failed on each architecture.
for arch in "${failed[@]}"; do
  echo
  echo "tests: $arch FAILED (whole output in $BUILD_ROOT/$arch/test-run.log):"
  sed -n '/tests passed, .* failed out of/p; /^The following tests FAILED/,/^$/p' "$BUILD_ROOT/$arch/test-run.log"
done
[ ${#failed[@]} -eq 0 ]
