#!/usr/bin/env bash
# The streamed "/zip" of 1000 photos of 4 MiB (BM_LanZip1000x4MiB, members
# in the page cache) beside nginx sending one plain file of the same size
# with sendfile, alternately, in the same run. Prints min and median of
# each, their ratios, the archive's peak RSS and the machine's load.
#
# Usage: bench/lan_zip_compare.sh [build dir, default build/release] [runs, default 5]
set -euo pipefail

build="${1:-build/release}"
runs="${2:-5}"
bench="$build/bench/kavelon-bench"
[ -x "$bench" ] || { echo "no $bench: build the kavelon-bench target first" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kavelon-zip-lan-compare-XXXXXX")"
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/files"
chmod 755 "$work" "$work/files"
# The archive's content: 1000 x 4 MiB, from 64 MiB of noise repeated.
head -c $((64 << 20)) /dev/urandom > "$work/noise"
for _ in $(seq 62); do cat "$work/noise"; done > "$work/files/plain.bin"
head -c $((1000 * (4 << 20) - 62 * (64 << 20))) "$work/noise" >> "$work/files/plain.bin"
rm "$work/noise"

. "$(dirname "$0")/nginx_serve.sh"
start_nginx "$work/files" "$work/nginx"
port="$nginx_port"
curl -s -o /dev/null "http://127.0.0.1:$port/plain.bin"  # into the page cache

ours=(); rss=(); theirs=(); loads=()
for _ in $(seq "$runs"); do
  loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  out="$("$bench" --benchmark_filter='^BM_LanZip1000x4MiB' --benchmark_format=json 2>/dev/null)"
  ours+=("$(printf '%s' "$out" | python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["bytes_per_second"])')")
  rss+=("$(printf '%s' "$out" | python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["peak_rss_MiB"])')")
  theirs+=("$(curl -s -o /dev/null -w '%{speed_download}' "http://127.0.0.1:$port/plain.bin")")
done
python3 - "${ours[*]}" "${theirs[*]}" "${rss[*]}" "${loads[*]}" "$(nproc)" <<'PY'
import statistics, sys
ours, theirs, rss, loads = ([float(x) for x in a.split()] for a in sys.argv[1:5])
def show(name, xs):
    print(f"{name:<34} min {min(xs)/1e9:5.2f} GB/s  median {statistics.median(xs)/1e9:5.2f} GB/s")
show("/zip 1000 x 4 MiB (page cache)", ours)
show("nginx, plain file of that size", theirs)
print(f"ratio of medians {statistics.median(ours)/statistics.median(theirs):.2f}, of minima {min(ours)/min(theirs):.2f}")
print(f"/zip peak RSS {max(rss):.1f} MiB; load {min(loads):.0f}-{max(loads):.0f} on {sys.argv[5]} cores")
PY
