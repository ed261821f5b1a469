#!/usr/bin/env bash
# The streamed ZIP, CRC-32 and file digests beside their references, in one
# run: Python's zipfile (stored, to a sink that cannot seek), zlib.crc32 and
# `openssl dgst -sha256` on the same 1 GiB file.
#
# Usage: bench/zip_stream_compare.sh [build dir, default build/release]
set -euo pipefail

build="${1:-build/release}"
bench="$build/bench/kavelon-bench"
[ -x "$bench" ] || { echo "no $bench: build the kavelon-bench target first" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kavelon-zip-compare-XXXXXX")"
trap 'rm -rf "$work"' EXIT
head -c $((1 << 30)) /dev/urandom >"$work/gib.bin"
cat "$work/gib.bin" >/dev/null

ours=$(KAVELON_BENCH_SHA_FILE="$work/gib.bin" "$bench" --benchmark_repetitions=5 \
  --benchmark_filter='BM_StreamZipMembers|BM_Crc32|BM_Sha256Reader|BM_PlanNames5000Same' \
  --benchmark_format=json 2>/dev/null)

python3 - "$work/gib.bin" "$ours" <<'PY'
import json, statistics, subprocess, sys, time, zipfile, zlib, os

gib, ours = sys.argv[1], json.loads(sys.argv[2])

def runs(name, key="bytes_per_second"):
    return [b[key] for b in ours["benchmarks"] if b["run_name"].startswith(name) and b["run_type"] == "iteration"]

class Sink:
    """Writable, cannot seek: zipfile then writes data descriptors."""
    def __init__(self): self.n = 0
    def write(self, b): self.n += len(b); return len(b)
    def flush(self): pass

member = os.urandom(4 << 20)
def python_zip():
    s = Sink()
    t = time.perf_counter()
    with zipfile.ZipFile(s, "w", zipfile.ZIP_STORED) as z:
        for i in range(1000):
            with z.open(zipfile.ZipInfo(f"IMG_{i}.JPG", (1980, 1, 1, 0, 0, 0)), "w", force_zip64=False) as f:
                f.write(member)
    return s.n / (time.perf_counter() - t)

buf = os.urandom(64 << 20)
def python_crc():
    t = time.perf_counter()
    c = 0
    for _ in range(8): c = zlib.crc32(buf, c)
    return 8 * len(buf) / (time.perf_counter() - t)

def openssl():
    t = time.perf_counter()
    subprocess.run(["openssl", "dgst", "-sha256", gib], check=True, stdout=subprocess.DEVNULL)
    return os.path.getsize(gib) / (time.perf_counter() - t)

def report(label, mine, ref, target):
    ref_runs = [ref() for _ in range(5)]
    m_min, m_med = min(mine), statistics.median(mine)
    r_min, r_med = min(ref_runs), statistics.median(ref_runs)
    print(f"{label}: ours min {m_min/1e6:.0f} MB/s median {m_med/1e6:.0f} MB/s; "
          f"reference min {r_min/1e6:.0f} MB/s median {r_med/1e6:.0f} MB/s; "
          f"ratio of medians {m_med/r_med:.2f} (target {target})")

report("stream_zip_members 1000 x 4 MiB vs zipfile", runs("BM_StreamZipMembers"), python_zip, "1.0")
report("crc32 vs zlib.crc32", runs("BM_Crc32"), python_crc, "1.0")
report("sha256_reader 1 GiB vs openssl dgst", runs("BM_Sha256Reader"), openssl, "0.85")
plan = [b["real_time"] for b in ours["benchmarks"] if b["run_name"].startswith("BM_PlanNames5000Same") and b["run_type"] == "iteration"]
print(f"plan_names 5000 x IMG_0001.JPG: min {min(plan):.2f} ms median {statistics.median(plan):.2f} ms (target < 20 ms)")
PY
