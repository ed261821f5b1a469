#!/usr/bin/env bash
# Opening a shoot archive of 10,000 camera JPEGs (300 capture days, the
# corpus's cameras and sizes, bench/shoot_folder.hpp), warm and cold,
# beside exiftool -fast2 reading the same capture data and beside the floor
# of reading what the program reads (the listing, then every file's head
# through the program's own head reader on as many threads, nothing
# parsed); and the first screen, 30 thumbnails from the start on a cold
# preview store, beside vipsthumbnail making the same 30 thumbnails in 8
# processes. Each side runs in a process of its own, in turn, for several
# rounds (KAVELON_COMPARE_ROUNDS, 3); a round of a benchmark case is the
# median of its repetitions. Cold runs drop every file from the page cache
# first (posix_fadvise DONTNEED). Ratios are taken within a round.
#
# exiftool and vipsthumbnail are no dependencies of Kavelon: this script
# installs Debian's libimage-exiftool-perl and libvips-tools for the
# comparison only. The folder takes about 6 GB; give KAVELON_BENCH_OPEN_DIR
# to keep it between runs.
#
# Usage: bench/open_compare.sh [build dir, default build/release]
set -euo pipefail

. "$(dirname "$0")/compare_tools.sh"
bench_program "${1:-}"
need_tool exiftool libimage-exiftool-perl
need_tool vipsthumbnail libvips-tools

results="$(mktemp "${TMPDIR:-/tmp}/kavelon-open-rounds-XXXXXX")"
thumbs="$(mktemp -d "${TMPDIR:-/tmp}/kavelon-open-thumbs-XXXXXX")"
made=""
trap 'rm -rf "$results" "$thumbs" $made' EXIT
if [ -z "${KAVELON_BENCH_OPEN_DIR:-}" ]; then
  KAVELON_BENCH_OPEN_DIR="$(mktemp -d "${TMPDIR:-/tmp}/kavelon-open-compare-XXXXXX")"
  made="$KAVELON_BENCH_OPEN_DIR"
fi
export KAVELON_BENCH_OPEN_DIR
dir="$KAVELON_BENCH_OPEN_DIR"
rounds="${KAVELON_COMPARE_ROUNDS:-3}"

drop() {
  python3 - "$dir" <<'PY'
import os, sys
for name in os.listdir(sys.argv[1]):
    fd = os.open(os.path.join(sys.argv[1], name), os.O_RDONLY)
    os.fdatasync(fd)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)
PY
}

# Median milliseconds of a case's repetitions, in a process of its own.
case_ms() {
  "$bench" --benchmark_filter="^$1\$" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
runs = json.load(sys.stdin)["benchmarks"]
print(next(r["real_time"] for r in runs if r.get("aggregate_name") == "median"))'
}

exiftool_ms() {
  local s e
  s=$(date +%s%N)
  exiftool -fast2 -q -q -m -T -DateTimeOriginal -GPSLatitude -GPSLongitude -ImageSize "$dir" >/dev/null
  e=$(date +%s%N)
  echo $(( (e - s) / 1000000 ))
}

# The first screen's files, the first in capture order, in 8 processes (quiet:
# it warns about every file whose EXIF names no resolution unit).
vips_screen_ms() {
  local s e
  rm -f "$thumbs"/*
  s=$(date +%s%N)
  printf '%s\n' "$dir"/IMG_000{00..29}.JPG | xargs -P 8 -n 4 vipsthumbnail --size 320 -o "$thumbs/%s.jpg" 2>/dev/null
  e=$(date +%s%N)
  echo $(( (e - s) / 1000000 ))
}

# The folder is made by the first case that needs it.
case_ms 'BM_ReadFloor10kShoot/cold:0/iterations:1/repeats:5/real_time' >/dev/null
for kind in warm cold; do
  c=$([ "$kind" = cold ] && echo 1 || echo 0)
  for ((r = 0; r < rounds; r++)); do
    echo "$kind $r kavelon $(case_ms "BM_OpenFolder10kShoot/cold:$c/iterations:1/repeats:5/real_time")"
    echo "$kind $r floor $(case_ms "BM_ReadFloor10kShoot/cold:$c/iterations:1/repeats:5/real_time")"
    [ "$kind" = cold ] && drop
    echo "$kind $r exiftool $(exiftool_ms)"
  done
done >"$results"
for ((r = 0; r < rounds; r++)); do
  echo "screen $r kavelon $(case_ms "BM_FirstScreen10kColdStore/iterations:1/repeats:5/real_time")"
  echo "screen $r vipsthumbnail $(vips_screen_ms)"
done >>"$results"

awk -v state="$(uptime | sed 's/.*load average: //')" '
  function sort(a, k,   i, j, t) { for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
  function report(label, a, k, unit,   m) {
    sort(a, k); m = k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
    printf "%-40s min %8.2f  median %8.2f  max %8.2f %s\n", label, a[1], m, a[k], unit
  }
  { t[$1, $2, $3] = $4; seen[$1] = 1; round[$2] = 1 }
  END {
    printf "10,000 files, load average at the end: %s\n", state
    split("warm cold", kinds, " ")
    for (i = 1; i <= 2; i++) {
      kind = kinds[i]
      if (!(kind in seen)) continue
      split("kavelon floor exiftool", sides, " ")
      for (j = 1; j <= 3; j++) {
        k = 0; for (r in round) if ((kind, r, sides[j]) in t) a[++k] = t[kind, r, sides[j]]
        report(kind " " sides[j], a, k, "ms")
      }
      k = 0; for (r in round) a[++k] = t[kind, r, "kavelon"] / t[kind, r, "floor"]
      report(kind " kavelon / floor", a, k, "x the time")
      k = 0; for (r in round) a[++k] = t[kind, r, "exiftool"] / t[kind, r, "kavelon"]
      report(kind " exiftool -fast2 / kavelon", a, k, "x the time")
    }
    k = 0; for (r in round) a[++k] = t["screen", r, "kavelon"]; report("first screen kavelon (from the start)", a, k, "ms")
    k = 0; for (r in round) a[++k] = t["screen", r, "vipsthumbnail"]; report("first screen vipsthumbnail, 8 processes", a, k, "ms")
    k = 0; for (r in round) a[++k] = t["screen", r, "kavelon"] / t["screen", r, "vipsthumbnail"]
    report("first screen kavelon / vipsthumbnail", a, k, "x the time")
  }' "$results"
