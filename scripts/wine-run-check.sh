#!/usr/bin/env bash
# Checks how the wine runner (cmake/wine-run.sh.in) starts a program, without wine: the runner is
# made from its template with a stand-in "wine" that runs a small shell program in its place.
#   scripts/wine-run-check.sh [TEMPLATE [PYTHON3]]      (CTest runs it as wine_run.starts)
# What it checks: a silent exit with 1 is started once more, a failure that printed or took long
# or ended with another code is not; the output passes through as it comes and in its order; the
# runner returns when the program ends even while a program it started keeps the output open; the
# program is killed with the runner.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
template=${1:-$here/cmake/wine-run.sh.in}
python=${2:-/usr/bin/python3}
work=$(mktemp -d)
holder_pid=""
trap '[ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/prefix"
touch "$work/prefix/.ready"
printf '#!/bin/sh\nexec "$@"\n' >"$work/wine"
sed -e "s|@VEMO_WINE@|$work/wine|g; s|@VEMO_WINEPREFIX@|$work/prefix|g; s|@VEMO_PYTHON3@|$python|g" \
    -e "s|@VEMO_WINESERVER@|/bin/true|g; s|@VEMO_[A-Z0-9_]*@||g" "$template" >"$work/run"
chmod +x "$work/wine" "$work/run"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# program NAME BODY: a shell program that counts its starts in NAME.starts.
program() {
  printf '#!/bin/sh\necho x >>"%s/%s.starts"\n%s\n' "$work" "$1" "$2" >"$work/$1"
  chmod +x "$work/$1"
}
starts() { [ -f "$work/$1.starts" ] && wc -l <"$work/$1.starts" || echo 0; }
# run NAME: runs the program through the runner; sets RC, OUT and ERR.
run() {
  set +e
  "$work/run" "$work/$1" >"$work/$1.out" 2>"$work/$1.err"
  RC=$?
  set -e
  OUT=$(cat "$work/$1.out")
  ERR=$(cat "$work/$1.err")
}

# expect NAME RC STARTS STDOUT STDERR WHAT: runs program NAME through the runner and checks its exit
# code, how often it was started, its stdout and its stderr (a pattern).
expect() {
  local name=$1 rc=$2 count=$3 out=$4 err=$5 what=$6
  run "$name"
  if [ "$RC" -eq "$rc" ] && [ "$(starts "$name")" -eq "$count" ] && [ "$OUT" = "$out" ] && [[ $ERR == $err ]]; then
    pass "$what"
  else
    fail "$what: exit $RC, $(starts "$name") starts, stdout '$OUT', stderr '$ERR'"
  fi
}

again="*starting it once more*"
program silent_once 'if [ -f "'"$work"'/silent_once.done" ]; then echo "second start"; exit 0; fi
touch "'"$work"'/silent_once.done"; sleep 0.3; exit 1'
expect silent_once 0 2 "second start" "$again" "a start that ends with 1 after 0.3 s, printing nothing, is made once more"
program silent_always 'exit 1'
expect silent_always 1 2 "" "$again" "a second silent exit with 1 is passed on, no third start"
program fails_on_stderr 'echo "it failed" >&2; exit 1'
expect fails_on_stderr 1 1 "" "it failed" "a failure that printed on stderr is passed on as it is, started once"
program fails_on_stdout 'printf "no newline"; exit 1'
expect fails_on_stdout 1 1 "no newline" "" "a failure that printed on stdout is passed on as it is, started once"
program silent_other_code 'exit 7'
expect silent_other_code 7 1 "" "" "a silent exit with another code is passed on, started once"
program silent_after_a_while 'sleep 2.3; exit 1'
expect silent_after_a_while 1 1 "" "" "a silent exit with 1 after more than 2 s is passed on, started once"
program killed 'kill -TERM $$'
expect killed 143 1 "" "" "a program ended by a signal gives 128 + its number"

program in_order 'echo one; echo two >&2; echo three; echo four >&2'
set +e
both=$("$work/run" "$work/in_order" 2>&1)
RC=$?
set -e
[ $RC -eq 0 ] && [ "$both" = $'one\ntwo\nthree\nfour' ] && pass "stdout and stderr into one place keep their order" \
  || fail "order through 2>&1: exit $RC, '$both'"
run in_order
[ "$OUT" = $'one\nthree' ] && [ "$ERR" = $'two\nfour' ] && pass "stdout and stderr to two places stay apart" \
  || fail "apart: stdout '$OUT', stderr '$ERR'"

program closed_stdout 'echo "to nowhere"; echo "to stderr" >&2'
set +e
ERR=$("$work/run" "$work/closed_stdout" 2>&1 >&-)
RC=$?
set -e
[ $RC -eq 0 ] && [ "$ERR" = "to stderr" ] && pass "a closed stdout is no obstacle" || fail "closed stdout: exit $RC, '$ERR'"

program reads_stdin 'read -r line; echo "read: $line"'
OUT=$(echo "from stdin" | "$work/run" "$work/reads_stdin")
[ "$OUT" = "read: from stdin" ] && pass "the program reads the runner's stdin" || fail "stdin: '$OUT'"

# Output is passed on while the program runs (a caller reads a line, then acts on it).
program streams 'echo "first line"; i=0; while [ ! -f "'"$work"'/streams.go" ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done; echo "last line"'
"$work/run" "$work/streams" >"$work/streams.out" 2>&1 &
runner=$!
i=0
until grep -q "first line" "$work/streams.out" || [ $i -ge 600 ]; do sleep 0.1; i=$((i + 1)); done
if grep -q "first line" "$work/streams.out" && kill -0 $runner 2>/dev/null; then
  pass "output is passed on while the program still runs"
else
  fail "no output while running: '$(cat "$work/streams.out")'"
fi
touch "$work/streams.go"
wait $runner || true
[ "$(cat "$work/streams.out")" = $'first line\nlast line' ] || fail "streamed output: '$(cat "$work/streams.out")'"

# A program it started keeps the output open (a relaunched copy, a wine server): the runner returns
# when the program itself ends, and what the other one prints later still arrives. The other one
# prints only once the runner has returned (or after 30 s), so a runner that waited for it would
# return with that line in its output.
program starts_another '(i=0; while [ ! -f "'"$work"'/runner.returned" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
echo "printed later") &
echo $! >"'"$work"'/holder.pid"
echo "program done"'
run starts_another
touch "$work/runner.returned"
holder_pid=$(cat "$work/holder.pid")
if [ $RC -eq 0 ] && [ "$OUT" = "program done" ]; then
  pass "the runner returns when the program ends though another process holds its output"
else
  fail "with a process holding the output: exit $RC, stdout '$OUT'"
fi
i=0
until grep -q "printed later" "$work/starts_another.out" || [ $i -ge 600 ]; do sleep 0.1; i=$((i + 1)); done
grep -q "printed later" "$work/starts_another.out" && pass "what that process prints later is passed on" \
  || fail "later output lost: '$(cat "$work/starts_another.out")'"

# The program is killed with the runner.
program waits 'echo $$ >"'"$work"'/waits.pid"; exec sleep 60'
"$work/run" "$work/waits" >/dev/null 2>&1 &
runner=$!
i=0
until [ -s "$work/waits.pid" ] || [ $i -ge 600 ]; do sleep 0.1; i=$((i + 1)); done
kill -KILL $runner
wait $runner 2>/dev/null || true
pid=$(cat "$work/waits.pid")
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  fail "the program outlived its runner"
else
  pass "the program is killed with the runner"
fi

[ $failures -eq 0 ] && echo "wine-run.sh: all checks passed" || { echo "wine-run.sh: $failures checks failed"; exit 1; }
