#!/usr/bin/env bash
# Benchmarks of the updater's patch data path against the Linux tools, side by side in one run:
#   CMd5A::GetFileMd5 on a 1 GiB file      against md5sum   (target: at least 0.85 of its throughput)
#   CZipFolder::UnzipTo of a ~200 MB ZIP   against unzip    (target: at least 0.7 of its throughput)
# and the peak memory of the Windows process (target: under 64 MB whatever the size).
# Usage: bench/run_md5_unzip.sh [BUILD_DIR [BEFORE_BUILD_DIR]]   (default build/i686; builds must be done)
# BEFORE_BUILD_DIR: a build of an earlier commit (a tree of its own, with its own prefix): UnzipTo of
# that build is timed too, on the same archive, the two builds taken by turns in every round.
# VEMO_BENCH_ROUNDS: rounds of each measurement (default 2); the best time of each counts.
# Scratch data (~1.6 GB) go to $VEMO_BENCH_DIR or a temporary folder, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(cd "${1:-build/i686}" && pwd)
RUN="$BUILD_DIR/wine-run.sh"
BENCH="$BUILD_DIR/bench/md5_unzip_bench.exe"
[ -x "$RUN" ] && [ -f "$BENCH" ] || { echo "build first: $BENCH missing" >&2; exit 1; }
BEFORE_DIR=""
if [ -n "${2:-}" ]; then
  BEFORE_DIR=$(cd "$2" && pwd)
  [ -x "$BEFORE_DIR/wine-run.sh" ] && [ -f "$BEFORE_DIR/bench/md5_unzip_bench.exe" ] ||
    { echo "build first: $BEFORE_DIR/bench/md5_unzip_bench.exe missing" >&2; exit 1; }
fi
ROUNDS=${VEMO_BENCH_ROUNDS:-2}
WORK=$(mktemp -d "${VEMO_BENCH_DIR:-${TMPDIR:-/tmp}}/vemo-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
# Seconds of wall time and peak RSS (KB) of a command: "seconds kb".
timed() { /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >"$WORK/out.txt" 2>&1; cat "$WORK/time.txt"; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" "$WORK/out.txt"; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Start each prefix's server once, outside the timings.
for dir in "$BUILD_DIR" $BEFORE_DIR; do "$dir/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true; done

echo "== MD5 of a 1 GiB file"
head -c 1073741824 /dev/urandom >"$WORK/big.bin"
cat "$WORK/big.bin" >/dev/null
ref_times=(); our_times=(); our_walls=(); our_rss=(); our_peak=()
for run in $(seq "$ROUNDS"); do
  read -r t _ < <(timed md5sum "$WORK/big.bin"); ref_times+=("$t")
  expected=$(cut -d' ' -f1 "$WORK/out.txt")
  read -r wall rss < <(timed "$RUN" "$BENCH" md5 "$(winpath "$WORK/big.bin")")
  [ "$(field result)" = "$expected" ] || { echo "digest differs: $(field result) vs $expected" >&2; exit 1; }
  our_times+=("$(field seconds)"); our_walls+=("$wall"); our_rss+=("$rss"); our_peak+=("$(field peak_working_set_mb)")
done
md5_ref=$(best "${ref_times[@]}"); md5_ours=$(best "${our_times[@]}"); md5_wall=$(best "${our_walls[@]}")
md5_rss=$(printf '%s\n' "${our_rss[@]}" | sort -n | tail -1); md5_peak=$(printf '%s\n' "${our_peak[@]}" | sort -g | tail -1)
rm -f "$WORK/big.bin"

echo "== Unpacking an archive of 2,000 files"
/usr/bin/python3 - "$WORK/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(400)]
for i in range(2000):
    folder = os.path.join(root, "dir%02d" % (i % 40), "sub%d" % (i % 3))
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(20_000, 280_000)
    random_part = os.urandom(size * 55 // 100)
    text = b" ".join(rng.choice(words) for _ in range(size // 5))[: size - len(random_part)]
    with open(os.path.join(folder, "file%04d.dat" % i), "wb") as f:
        f.write(random_part + text)
PY
(cd "$WORK/tree" && zip -q -r "$WORK/patch.zip" .)
files=$(unzip -Z1 "$WORK/patch.zip" | grep -vc '/$')
archive_mb=$(du -m "$WORK/patch.zip" | cut -f1); data_mb=$(du -sm "$WORK/tree" | cut -f1)
rm -rf "$WORK/tree"
cat "$WORK/patch.zip" >/dev/null
ref_times=(); our_times=(); our_walls=(); our_rss2=(); our_peak2=(); before_times=(); before_walls=()
# UnzipTo of one build into out-NAME: the call's time and the wine process's time are kept.
unzip_with() {
  local dir=$1 name=$2
  rm -rf "$WORK/out-$name"; sync
  read -r wall rss < <(timed "$dir/wine-run.sh" "$dir/bench/md5_unzip_bench.exe" unzip "$(winpath "$WORK/patch.zip")" \
    "$(winpath "$WORK/out-$name")")
  [ "$(field result)" = ok ] || { echo "UnzipTo ($name) failed: $(cat "$WORK/out.txt")" >&2; exit 1; }
  diff -rq "$WORK/out-ref" "$WORK/out-$name" >/dev/null || { echo "unpacked trees differ ($name)" >&2; exit 1; }
  if [ "$name" = ours ]; then
    our_times+=("$(field seconds)"); our_walls+=("$wall"); our_rss2+=("$rss"); our_peak2+=("$(field peak_working_set_mb)")
  else
    before_times+=("$(field seconds)"); before_walls+=("$wall")
  fi
}
for run in $(seq "$ROUNDS"); do
  rm -rf "$WORK/out-ref"; sync
  read -r t _ < <(timed unzip -q -o "$WORK/patch.zip" -d "$WORK/out-ref"); ref_times+=("$t")
  # The two builds by turns: which goes first alternates from round to round.
  if [ -z "$BEFORE_DIR" ]; then
    unzip_with "$BUILD_DIR" ours
  elif [ $((run % 2)) -eq 1 ]; then
    unzip_with "$BUILD_DIR" ours; unzip_with "$BEFORE_DIR" before
  else
    unzip_with "$BEFORE_DIR" before; unzip_with "$BUILD_DIR" ours
  fi
  rm -rf "$WORK/out-ours" "$WORK/out-before"
  echo "   round $run: unzip $t s, UnzipTo ${our_times[-1]} s${BEFORE_DIR:+, UnzipTo of the earlier build ${before_times[-1]:-} s}"
done
unz_ref=$(best "${ref_times[@]}"); unz_ours=$(best "${our_times[@]}"); unz_wall=$(best "${our_walls[@]}")
unz_rss=$(printf '%s\n' "${our_rss2[@]}" | sort -n | tail -1); unz_peak=$(printf '%s\n' "${our_peak2[@]}" | sort -g | tail -1)

echo
echo "MD5, 1024 MiB:   md5sum ${md5_ref} s, GetFileMd5 ${md5_ours} s (whole wine process ${md5_wall} s)"
echo "                 throughput ratio $(ratio "$md5_ref" "$md5_ours") (whole process $(ratio "$md5_ref" "$md5_wall")); target >= 0.85"
echo "                 peak working set ${md5_peak} MB, wine process max RSS $((md5_rss / 1024)) MB"
echo "Unzip, ${archive_mb} MB archive, ${files} files, ${data_mb} MB unpacked:"
echo "                 unzip ${unz_ref} s, UnzipTo ${unz_ours} s (whole wine process ${unz_wall} s)"
echo "                 throughput ratio $(ratio "$unz_ref" "$unz_ours") (whole process $(ratio "$unz_ref" "$unz_wall")); target >= 0.7"
echo "                 peak working set ${unz_peak} MB, wine process max RSS $((unz_rss / 1024)) MB"
if [ -n "$BEFORE_DIR" ]; then
  unz_before=$(best "${before_times[@]}"); unz_before_wall=$(best "${before_walls[@]}")
  echo "                 earlier build ($BEFORE_DIR): UnzipTo ${unz_before} s (whole wine process ${unz_before_wall} s)"
  echo "                 this build against the earlier one: time $(ratio "$unz_ours" "$unz_before") (whole process $(ratio "$unz_wall" "$unz_before_wall"))"
fi
