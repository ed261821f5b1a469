#!/usr/bin/env bash
# One 1 GiB file fetched with curl over loopback from lan-serve and from
# nginx serving the same file, alternately, in the same run; then the
# in-process LAN benchmarks. Prints min and median of each, the CPU time
# each server spent per GiB and lan-serve's thread count.
#
# Usage: bench/lan_compare.sh [build dir, default build/release] [runs, default 7]
set -euo pipefail

build="${1:-build/release}"
runs="${2:-7}"
serve="$build/components/kavelon-desktop/lan-serve"
bench="$build/bench/kavelon-bench"
[ -x "$serve" ] || { echo "no $serve: build the lan-serve target first" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kavelon-lan-compare-XXXXXX")"
lan_pid=""; nginx_pid=""
cleanup() {
  [ -n "$lan_pid" ] && kill "$lan_pid" 2>/dev/null && wait "$lan_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/photos"
# nginx workers drop to an unprivileged user, who must reach the file.
chmod 755 "$work" "$work/photos"
head -c 1073741824 /dev/urandom > "$work/photos/big.bin"

"$serve" --no-digests "$work/photos" > "$work/lan.txt" &
lan_pid=$!
for _ in $(seq 100); do [ "$(wc -l < "$work/lan.txt")" -ge 4 ] && break; sleep 0.1; done
link="$(sed -n 1p "$work/lan.txt")"
base="${link%%/pair?token=*}"
paired="$(curl -s "$link&device=bench")"
token="$(printf '%s' "$paired" | sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p')"
id="$(printf '%s' "$paired" | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')"

. "$(dirname "$0")/nginx_serve.sh"
start_nginx "$work/photos" "$work/nginx"
port="$nginx_port"

# CPU ticks (user + system) of a process and all its threads.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
nginx_worker="$(pgrep -P "$nginx_pid" | head -1)"
[ -n "$nginx_worker" ] || nginx_worker="$nginx_pid"
ours_cpu=0; theirs_cpu=0
ours=(); theirs=()
for _ in $(seq "$runs"); do
  before=$(ticks "$lan_pid")
  ours+=("$(curl -s -o /dev/null -w '%{speed_download}' -H "Authorization: Bearer $token" "$base/files/$id")")
  ours_cpu=$((ours_cpu + $(ticks "$lan_pid") - before))
  before=$(ticks "$nginx_worker")
  theirs+=("$(curl -s -o /dev/null -w '%{speed_download}' "http://127.0.0.1:$port/big.bin")")
  theirs_cpu=$((theirs_cpu + $(ticks "$nginx_worker") - before))
done
lan_threads="$(awk '/^Threads:/ {print $2}' "/proc/$lan_pid/status")"
python3 - "${ours[*]}" "${theirs[*]}" "$ours_cpu" "$theirs_cpu" "$(getconf CLK_TCK)" "$runs" "$lan_threads" <<'PY'
import statistics, sys
ours = [float(x) for x in sys.argv[1].split()]
theirs = [float(x) for x in sys.argv[2].split()]
tck, runs = float(sys.argv[5]), int(sys.argv[6])
def show(name, xs, ticks):
    print(f"{name:<24} min {min(xs)/1e9:6.2f} GB/s  median {statistics.median(xs)/1e9:6.2f} GB/s"
          f"  {int(ticks)/tck/runs:5.2f} CPU s per GiB")
show("lan-serve /files (1 GiB)", ours, sys.argv[3])
show("nginx (same file)", theirs, sys.argv[4])
print(f"ratio of medians {statistics.median(ours)/statistics.median(theirs):.2f}, of minima {min(ours)/min(theirs):.2f}")
print(f"lan-serve threads after the runs: {sys.argv[7]}")
PY

if [ -x "$bench" ] && [ -z "${LAN_COMPARE_FILE_ONLY:-}" ]; then
  "$bench" --benchmark_filter='BM_Lan|BM_DavIndex|BM_ParseRange|BM_ContentDisp|BM_SessionOpen' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=false 2>/dev/null
fi
