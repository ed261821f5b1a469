#!/usr/bin/env bash
# Cold grid thumbnails of 200 real-sized JPEGs (6000 x 4000, quality 90) on
# one core: Kavelon's thumbnail worker with its store thread beside
# vipsthumbnail at the same size and beside the floor of libjpeg-turbo's
# reduced decode alone. Each side runs in a process of its own, several
# rounds in turn (the order rotating), so a shared machine's load falls on
# all of them alike; every side is charged its whole process's processor
# time (user and system). Ratios are taken within a round, then their
# median and range are given. KAVELON_BENCH_PHOTOS names another folder
# of JPEGs to use instead (the camera corpus, say); KAVELON_COMPARE_ROUNDS
# the number of rounds (5).
#
# vipsthumbnail is no dependency of Kavelon: this script installs Debian's
# libvips-tools for the comparison only.
#
# Usage: bench/thumbnail_compare.sh [build dir, default build/release]
set -euo pipefail

. "$(dirname "$0")/compare_tools.sh"
bench_program "${1:-}"
need_tool vipsthumbnail libvips-tools

work="$(mktemp -d "${TMPDIR:-/tmp}/kavelon-thumb-compare-XXXXXX")"
trap 'rm -rf "$work"' EXIT
photos="${KAVELON_BENCH_PHOTOS:-$work/photos}"
rounds="${KAVELON_COMPARE_ROUNDS:-5}"
mkdir -p "$photos" "$work/vips"
export KAVELON_BENCH_PHOTOS="$photos"

# The first run writes the photos when the folder has none; every side
# then reads them from the page cache.
"$bench" --benchmark_filter="^BM_ThumbnailDecodeFloorOneCore" >/dev/null 2>&1
count=$(find "$photos" -maxdepth 1 -name '*.jpg' | wc -l)

# Processor seconds of the whole command, user and system.
cpu_of() {
  /usr/bin/time -f '%U %S' -o "$work/time.txt" "$@" >"$work/out.txt" 2>/dev/null
  awk '{print $1 + $2}' "$work/time.txt"
}
counter() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$work/out.txt" | head -1; }

side() {
  case "$1" in
    vips)
      rm -f "$work"/vips/*
      echo "vips $(VIPS_CONCURRENCY=1 cpu_of vipsthumbnail --size 320 -o "$work/vips/%s.jpg" "$photos"/*.jpg)" ;;
    ours)
      local cpu
      cpu=$(cpu_of "$bench" --benchmark_filter='^BM_ThumbnailsColdOneWorker')
      echo "ours $cpu $(counter shown_per_second_per_core) $(counter files_per_second_per_core) $(counter store_ms_per_file)" ;;
    floor)
      local cpu
      cpu=$(cpu_of "$bench" --benchmark_filter='^BM_ThumbnailDecodeFloorOneCore')
      echo "floor $cpu $(counter files_per_second_per_core)" ;;
  esac
}

orders=("vips ours floor" "ours floor vips" "floor vips ours")
for ((r = 0; r < rounds; r++)); do
  for s in ${orders[$((r % 3))]}; do echo "$r $(side "$s")"; done
done >"$work/rounds.txt"

awk -v n="$count" -v state="$(uptime | sed 's/.*load average: //')" '
  function sort(a, k,   i, j, t) { for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
  function report(label, a, k, unit,   m) {
    sort(a, k); m = k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
    printf "%-52s min %7.2f  median %7.2f  max %7.2f %s\n", label, a[1], m, a[k], unit
  }
  $2 == "vips"  { vips[$1] = n / $3 }
  $2 == "ours"  { whole[$1] = n / $3; shown[$1] = $4; all[$1] = $5; store[$1] = $6 }
  $2 == "floor" { floorw[$1] = n / $3; floor[$1] = $4 }
  END {
    printf "%d photos, thumbnails of 320 px, %d rounds; load average at the end: %s\n", n, length(vips), state
    print "files per second per core (higher is better):"
    k = 0; for (r in vips) a[++k] = vips[r]; report("vipsthumbnail, whole process", a, k, "")
    k = 0; for (r in whole) a[++k] = whole[r]; report("kavelon, whole process", a, k, "")
    k = 0; for (r in shown) a[++k] = shown[r]; report("kavelon worker: read, hash, decode, scale, send", a, k, "")
    k = 0; for (r in all) a[++k] = all[r]; report("kavelon worker and store thread", a, k, "")
    k = 0; for (r in floor) a[++k] = floor[r]; report("decode floor (bytes in memory, decode only)", a, k, "")
    k = 0; for (r in floorw) a[++k] = floorw[r]; report("decode floor, whole process (reading and decoding)", a, k, "")
    k = 0; for (r in store) a[++k] = store[r]; report("kavelon store thread (WebP and store)", a, k, "ms a file")
    print "ratios within a round:"
    k = 0; for (r in whole) if (r in vips) a[++k] = whole[r] / vips[r]; report("kavelon / vipsthumbnail, whole processes", a, k, "x")
    k = 0; for (r in shown) if (r in floor) a[++k] = shown[r] / floor[r]; report("kavelon worker / decode floor", a, k, "")
    k = 0; for (r in all) if (r in floor) a[++k] = all[r] / floor[r]; report("kavelon worker and store / decode floor", a, k, "")
    k = 0; for (r in whole) if (r in floorw) a[++k] = whole[r] / floorw[r]; report("kavelon / floor, whole processes", a, k, "")
  }' "$work/rounds.txt"
