#!/usr/bin/env bash
# Opening a folder of 10,000 camera JPEGs with 44 KB EXIF blocks, warm and
# cold, beside exiftool -fast2 reading the same capture data and the floor
# of reading every file's first 64 KiB on 8 threads, in the same run. Cold
# runs drop every file from the page cache first (posix_fadvise DONTNEED).
#
# exiftool is no dependency of Kavelon: this script installs Debian's
# libimage-exiftool-perl for the comparison only. The folder takes about
# 7 GB; give KAVELON_BENCH_OPEN_DIR to keep it between runs.
#
# Usage: bench/open_compare.sh [build dir, default build/release]
set -euo pipefail

. "$(dirname "$0")/compare_tools.sh"
bench_program "${1:-}"
need_tool exiftool libimage-exiftool-perl

if [ -z "${KAVELON_BENCH_OPEN_DIR:-}" ]; then
  KAVELON_BENCH_OPEN_DIR="$(mktemp -d "${TMPDIR:-/tmp}/kavelon-open-compare-XXXXXX")"
  trap 'rm -rf "$KAVELON_BENCH_OPEN_DIR"' EXIT
fi
export KAVELON_BENCH_OPEN_DIR
dir="$KAVELON_BENCH_OPEN_DIR"

"$bench" --benchmark_filter='BM_OpenFolder10kCamera|BM_HeadFloor8Threads' 2>/dev/null | grep -E '_median|_min'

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
stats() {
  sort -n | awk '{ v[NR] = $1 } END { printf "min %.0f ms, median %.0f ms (%d runs)\n", v[1], v[int((NR + 1) / 2)], NR }'
}
for kind in warm cold; do
  for i in 1 2 3; do
    [ "$kind" = cold ] && drop
    s=$(date +%s%N)
    exiftool -fast2 -q -q -m -T -DateTimeOriginal -GPSLatitude -GPSLongitude -ImageSize "$dir" >/dev/null
    e=$(date +%s%N)
    echo $(( (e - s) / 1000000 ))
  done | stats | sed "s|^|exiftool -fast2, $kind: |"
done
