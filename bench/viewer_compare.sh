#!/usr/bin/env bash
# The viewer's tiers of a 24-megapixel JPEG beside djpeg on the same file,
# in the same run: djpeg at 1/4 (1500 px, the first tier's scale) and at
# 1/2 (3000 px, what the 2560 tiers are made from), seven runs each, min and
# median; then Kavelon's first and full tiers (cold and from the store),
# paging through ten frames, and a plain decode with the recipe.
#
# djpeg is no dependency of Kavelon: this script installs Debian's
# libjpeg-turbo-progs for the comparison only.
#
# Usage: bench/viewer_compare.sh [build dir, default build/release]
set -euo pipefail

. "$(dirname "$0")/compare_tools.sh"
bench_program "${1:-}"
need_tool djpeg libjpeg-turbo-progs

work="${KAVELON_BENCH_PHOTOS:-$(mktemp -d "${TMPDIR:-/tmp}/kavelon-viewer-compare-XXXXXX")}"
mkdir -p "$work"
export KAVELON_BENCH_PHOTOS="$work"
# The first run writes the photos when the folder holds none.
"$bench" --benchmark_filter='BM_PlainDecodePlusRecipe24MP' >/dev/null
photo=$(find "$work" -name '*.jpg' | sort | head -1)

stats() {  # min and median of the numbers on stdin, in ms
  sort -n | awk '{ v[NR] = $1 } END { printf "min %.1f ms, median %.1f ms (%d runs)", v[1], v[int((NR + 1) / 2)], NR }'
}
for scale in 1/4 1/2; do
  for i in 1 2 3 4 5 6 7; do
    s=$(date +%s%N); djpeg -scale "$scale" "$photo" >/dev/null; e=$(date +%s%N)
    echo $(( (e - s) / 1000 )) | awk '{ print $1 / 1000 }'
  done | stats | sed "s|^|djpeg -scale $scale: |"; echo
done

"$bench" --benchmark_filter='BM_ViewerTiers/encoding:0|BM_ViewerPaging10|BM_PlainDecodePlusRecipe24MP' 2>/dev/null |
  grep -E '_median|_min|Paging|Plain'
