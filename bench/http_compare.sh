#!/usr/bin/env bash
# Streamed download of 256 MiB from the loopback server: send_stream +
# read_capped beside curl -s -o /dev/null on the same address, in the same
# run; best (shortest run) and median MB/s of repeated runs, and the ratio.
# Then 200 small answers one after another beside one curl fetching the same
# 200 addresses (its start-up included): best and median ms, and the ratio
# of speeds (curl's time over ours).
#
# Usage: bench/http_compare.sh [build dir, default build/release] [repetitions, default 10]
set -euo pipefail

build="${1:-build/release}"
reps="${2:-10}"
bench="$build/bench/kavelon-bench"
[ -x "$bench" ] || { echo "no $bench: build the kavelon-bench target first" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is missing: run scripts/deps" >&2; exit 1; }

json="$(mktemp "${TMPDIR:-/tmp}/kavelon-http-compare-XXXXXX.json")"
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_filter='BM_Http(StreamReadCapped|StreamDrain|CurlReference)256MiB|BM_Http(Curl)?SequentialSmall200' \
  --benchmark_repetitions="$reps" --benchmark_min_time=0.5 \
  --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null

python3 - "$json" <<'PY'
import json, statistics, sys
runs, times = {}, {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    if "SequentialSmall" in b["run_name"]:
        times.setdefault(b["run_name"], []).append(b["real_time"])
        continue
    runs.setdefault(b["run_name"], []).append(b["bytes_per_second"] / 1e6)
ours = runs["BM_HttpStreamReadCapped256MiB/real_time"]
drain = runs["BM_HttpStreamDrain256MiB/real_time"]
curl = next(v for k, v in runs.items() if k.startswith("BM_HttpCurlReference256MiB"))
for name, v in (("send_stream + read_capped", ours), ("send_stream, chunks dropped", drain), ("curl -s -o /dev/null", curl)):
    print(f"{name:28s} best {max(v):8.1f} MB/s  median {statistics.median(v):8.1f} MB/s  ({len(v)} runs)")
print(f"ratio (dropped / curl)       best {max(drain) / max(curl):.2f}  median {statistics.median(drain) / statistics.median(curl):.2f}")
print(f"ratio (ours / curl)          best {max(ours) / max(curl):.2f}  median {statistics.median(ours) / statistics.median(curl):.2f}")
small = times["BM_HttpSequentialSmall200/real_time"]
curl_small = next(v for k, v in times.items() if k.startswith("BM_HttpCurlSequentialSmall200"))
for name, v in (("200 small answers, send", small), ("curl, the same 200 at once", curl_small)):
    print(f"{name:28s} best {min(v):8.1f} ms    median {statistics.median(v):8.1f} ms    ({len(v)} runs)")
print(f"ratio (curl / ours)          best {min(curl_small) / min(small):.2f}  median {statistics.median(curl_small) / statistics.median(small):.2f}")
PY
