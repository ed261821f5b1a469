#!/usr/bin/env bash
# The export's benchmarks beside their references in the same run: the
# routing copy beside `cp -n` and `ln -sr`, edited copies beside a plain
# TurboJPEG decode and encode, disc images beside `genisoimage -J`, and the
# planning cases on their own. With KAVELON_COMPARE_RSS=1 it also prints
# the peak memory of each disc-image case run alone.
# Prints min and median of each case and our time over the reference's.
#
# Usage: bench/export_compare.sh [build dir, default build/release]
set -euo pipefail

build="${1:-build/release}"
bench="$build/bench/kavelon-bench"
[ -x "$bench" ] || { echo "no $bench: build the kavelon-bench target first" >&2; exit 1; }

out="$(mktemp "${TMPDIR:-/tmp}/kavelon-export-compare-XXXXXX")"
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_filter="${KAVELON_COMPARE_FILTER:-BM_ExportPlan|BM_RoutingCopy|BM_Reference_cp|BM_RoutingLinks|BM_Reference_ln|BM_WriteEdited|BM_Reference_TurboJpeg|BM_WriteIso|BM_Reference_genisoimage|BM_IsoIdentifiers}" \
  --benchmark_format=json 2>/dev/null >"$out"

python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
t = {}
for r in runs:
    if r.get("run_type") != "aggregate" or r["aggregate_name"] not in ("min", "median"):
        continue
    base = r["run_name"].split("/")[0]
    t[(base, r["aggregate_name"])] = r["real_time"]
    print(f'{base:44} {r["aggregate_name"]:6} {r["real_time"]:10.2f} {r["time_unit"]}')
pairs = {
    "BM_RoutingCopy1000CameraFiles": "BM_Reference_cp_n_1000CameraFiles",
    "BM_RoutingLinks1000Files": "BM_Reference_ln_sr_1000Files",
    "BM_WriteEdited24MpIdentityQ92": "BM_Reference_TurboJpegDecodeEncodeQ92",
    "BM_WriteIso1000Files1MiB": "BM_Reference_genisoimage_1000Files1MiB",
    "BM_WriteIso10000SmallFiles": "BM_Reference_genisoimage_10000SmallFiles",
}
for ours, ref in pairs.items():
    for stat in ("min", "median"):
        if (ours, stat) in t and (ref, stat) in t:
            print(f"{ours} / {ref} ({stat}): {t[(ours, stat)] / t[(ref, stat)]:.2f} x the time")
PY

if [ "${KAVELON_COMPARE_RSS:-0}" = 1 ]; then
  for case in BM_WriteIso1000Files1MiB BM_WriteIso10000SmallFiles; do
    rss=$( { /usr/bin/time -f '%M' "$bench" --benchmark_filter="^$case/" --benchmark_repetitions=1 >/dev/null; } 2>&1 | tail -1)
    echo "$case peak RSS: $rss KiB (the whole benchmark process, its file tree included)"
  done
fi
