#!/usr/bin/env bash
# Cold grid thumbnails of 200 real-sized JPEGs (6000 x 4000, quality 90),
# files per second of processor time on one core: Kavelon's thumbnail
# production beside vipsthumbnail at the same size and beside the floor of
# libjpeg-turbo's reduced decode alone, in the same run. KAVELON_BENCH_PHOTOS
# names another folder of JPEGs to use instead (the camera corpus, say).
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
mkdir -p "$photos" "$work/vips"

# The first run writes the photos; both tools then read them from the page cache.
KAVELON_BENCH_PHOTOS="$photos" "$bench" --benchmark_filter='BM_ThumbnailsColdOneCore' >/dev/null

count=$(find "$photos" -name '*.jpg' | wc -l)
vips_cpu=$( { VIPS_CONCURRENCY=1 /usr/bin/time -f '%U %S' \
  vipsthumbnail --size 320 -o "$work/vips/%s.jpg" "$photos"/*.jpg >/dev/null; } 2>&1 | tail -1 | awk '{print $1 + $2}')

ours_cpu=$( { /usr/bin/time -f '%U %S' env KAVELON_BENCH_PHOTOS="$photos" \
  "$bench" --benchmark_filter='BM_ThumbnailsColdOneCore' >"$work/ours.txt"; } 2>&1 | tail -1 | awk '{print $1 + $2}')
ours_line=$(grep 'BM_ThumbnailsColdOneCore' "$work/ours.txt")
ours_rate=$(echo "$ours_line" | sed -n 's/.*files_per_second_per_core=\([0-9.]*\).*/\1/p')
floor_line=$(KAVELON_BENCH_PHOTOS="$photos" "$bench" --benchmark_filter='BM_ThumbnailDecodeFloorOneCore' 2>/dev/null | grep 'BM_Thumbnail')
floor_rate=$(echo "$floor_line" | sed -n 's/.*files_per_second_per_core=\([0-9.]*\).*/\1/p')

awk -v n="$count" -v v="$vips_cpu" -v r="$ours_rate" -v f="$floor_rate" 'BEGIN {
  vr = n / v
  printf "photos: %d, thumbnails of 320 px\n", n
  printf "vipsthumbnail: %.2f s of processor time, %.1f files per second per core\n", v, vr
  printf "kavelon:       %.1f files per second per core (hash, decode, scale, perceptual hash, WebP, store)\n", r
  printf "ratio:         %.2fx\n", r / vr
  printf "decode floor:  %.1f files per second per core (%.2fx vipsthumbnail); kavelon reaches %.2f of it\n", f, f / vr, r / f
}'
echo "(kavelon process total, photo generation included: ${ours_cpu} s of processor time)"
