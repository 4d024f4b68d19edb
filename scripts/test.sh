#!/usr/bin/env bash
# Set-up, build, then every test (unit tests and end-to-end scenarios) under wine and Xvfb, on both
# build trees. The x86_64 build is tested whole on every host. The i686 build (the shipped one) is
# tested whole where a 32-bit Windows program runs here; on a host whose kernel runs no 32-bit
# programs, its tests that run none of its code (the checks of its program files) and its test
# programs that run under qemu-i386's user-mode emulation (label "emulated") are run instead; they
# are part of the whole run as well. Extra arguments go to ctest, e.g.  scripts/test.sh -R update_task
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_ROOT=${VEMO_BUILD_ROOT:-build}
bash scripts/setup.sh
bash scripts/build.sh
. scripts/arches.sh
runnable_arches "$BUILD_ROOT"
# What each tree runs: "all", or "part" (a host that cannot run its programs: the program checks of
# tests/e2e, which read its files, and the test programs of tests/emulated, run under emulation; in
# the tree's other folders even listing a test program's tests would run it).
declare -A scope=()
trees=()
for arch in "${RUNNABLE_ARCHES[@]}"; do scope[$arch]=all; trees+=("$arch"); done
echo "tests: ${RUNNABLE_ARCHES[*]}: every test, run natively by wine's loader of its architecture"
if [ -n "$I686_SKIP_REASON" ] && [ -n "${VEMO_TEST_ARCHES:-}" ]; then
  echo "tests: i686 (the shipped build) left out: $I686_SKIP_REASON"
elif [ -n "$I686_SKIP_REASON" ]; then
  scope[i686]=part
  trees+=(i686)
  echo "tests: i686 (the shipped build): $I686_SKIP_REASON."
  echo "       Tested here instead: the checks of its program files, which run none of its code (imports, the"
  echo "       address every called function gets, resources; its structure sizes are checked when it is"
  echo "       built), and its drawing and system-library test programs under qemu-i386's user-mode"
  echo "       emulation of wine's 32-bit loader (labels static and emulated)"
fi
case " ${trees[*]} " in
  *" i686 "*) [ "${scope[i686]}" = part ] || echo "tests: i686 also runs its drawing and system-library test programs under qemu-i386's emulation (label emulated), as a host without 32-bit support runs them" ;;
esac
trap 'for a in i686 x86_64; do "$BUILD_ROOT/$a/wine-run.sh" --kill-all >/dev/null 2>&1 || true; done; [ ! -x "$BUILD_ROOT/i686/wine-emulated.sh" ] || "$BUILD_ROOT/i686/wine-emulated.sh" --kill >/dev/null 2>&1 || true' EXIT
# Most of a test's time is Wine starting a process and waiting for it, not CPU: run at least 8 at
# once even on a small machine.
jobs=$(nproc); [ "$jobs" -ge 8 ] || jobs=8
# Under Wine a test program very rarely stays in its exit after every test in it has passed (seen
# about once in a thousand runs, among the first programs of a run): a test that times out runs once
# more. A test that fails, or times out twice, fails the run.
retry=(--repeat after-timeout:2)
failed=()
for arch in "${trees[@]}"; do
  echo
  tree="$BUILD_ROOT/$arch"
  echo "tests: ==== $arch ($tree)$([ "${scope[$arch]}" = all ] || echo ", in part") ===="
  # A tree tested in part runs none of its programs natively: its prefix's server is not started.
  if [ "${scope[$arch]}" = all ]; then
    runs='"$1/wine-run.sh" --serve || echo "tests: could not start the wine server of $1" >&2; tree=$1; shift; ctest --test-dir "$tree" "$@"; rc=$?; "$tree/wine-run.sh" --kill-all; exit $rc'
  else
    runs='tree=$1; shift; ctest --test-dir "$tree/tests/e2e" -L static "$@"; rc=$?; ctest --test-dir "$tree/tests/emulated" "$@" || rc=1; "$tree/wine-emulated.sh" --kill >/dev/null 2>&1; exit $rc'
  fi
  if ! xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$runs" run "$tree" --output-on-failure -j "$jobs" "${retry[@]}" "$@" 2>&1 \
      | tee "$tree/test-run.log"; then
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
