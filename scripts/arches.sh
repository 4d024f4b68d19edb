# Sourced by test.sh and demo.sh: which build trees this host can run.
#   runnable_arches ROOT   sets RUNNABLE_ARCHES (x86_64 first) and I686_SKIP_REASON (one line, empty
#                          when i686 runs)
# The x86_64 build is tested on every host. The i686 build runs when its probe program, run in the
# build's own prefix under its own wine loader, prints its line within the time-out; the 32-bit
# loader is never started but by that probe and the i686 tests after it.
# VEMO_TEST_ARCHES (e.g. "x86_64") overrides the choice.

probe_arch() {  # probe_arch ROOT ARCH -> 0 when it runs; the reason on stdout otherwise
  local root=$1 arch=$2 out rc=0
  local run="$root/$arch/wine-run.sh" probe="$root/$arch/tests/support/arch_probe.exe"
  [ -x "$run" ] && [ -f "$probe" ] || { echo "its build is missing"; return 1; }
  # Making the prefix is where a host without 32-bit support fails: the loader cannot be executed.
  # A prefix made earlier on this host is used again; when the probe fails in it, it is made anew
  # once, in case it was made while this host could not run the program.
  local attempt mode=--ensure
  for attempt in 1 2; do
    if ! out=$(timeout 240 "$run" $mode 2>&1); then
      echo "its wine prefix could not be made (${out:-the loader did not start})" | head -c 300 | tr '\n' ' '
      return 1
    fi
    set +e
    out=$(timeout 60 "$run" "$probe" 2>&1)
    rc=$?
    set -e
    printf '%s' "$out" | tr -d '\r' | grep -qx "vemo-arch-probe $arch" && [ $rc -eq 0 ] && return 0
    mode=--init
  done
  echo "a PE program of this architecture does not run here (exit $rc: $(printf '%s' "$out" | tr -d '\r' | head -c 200 | tr '\n' ' '))"
  return 1
}

runnable_arches() {
  local root=$1 reason
  RUNNABLE_ARCHES=(x86_64)
  I686_SKIP_REASON=""
  if [ -n "${VEMO_TEST_ARCHES:-}" ]; then
    read -r -a RUNNABLE_ARCHES <<<"$VEMO_TEST_ARCHES"
    case " $VEMO_TEST_ARCHES " in *" i686 "*) ;; *) I686_SKIP_REASON="VEMO_TEST_ARCHES=\"$VEMO_TEST_ARCHES\" leaves it out";; esac
    return 0
  fi
  if reason=$(probe_arch "$root" i686); then
    RUNNABLE_ARCHES=(x86_64 i686)
  else
    I686_SKIP_REASON="this host cannot run 32-bit Windows programs: ${reason%"${reason##*[! ]}"}"
  fi
}
