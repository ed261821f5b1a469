#!/usr/bin/env bash
# A local ZIP of 500 camera-sized JPEGs: Kavelon's archive export beside
# Info-ZIP's `zip -0 -q` and Python's zipfile (ZIP_STORED) on the same files
# in the same run. Every tool's archive is flushed to disk (Kavelon's own
# run does so before its rename; the others get an fsync after).
#
# Usage: bench/archive_compare.sh [build dir, default build/release]
set -euo pipefail

build="${1:-build/release}"
bench="$build/bench/kavelon-bench"
[ -x "$bench" ] || { echo "no $bench: build the kavelon-bench target first" >&2; exit 1; }
command -v zip >/dev/null || { echo "zip is missing: run scripts/deps" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kavelon-archive-compare-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos"

ours=$(KAVELON_BENCH_ARCHIVE_PHOTOS="$work/photos" "$bench" --benchmark_repetitions=3 \
  --benchmark_filter='BM_LocalArchive500Photos|BM_ArchiveWindowFrame10000' --benchmark_format=json 2>/dev/null)

python3 - "$work" "$ours" <<'PY'
import glob, json, os, statistics, subprocess, sys, time, zipfile

work, ours = sys.argv[1], json.loads(sys.argv[2])
photos = sorted(glob.glob(os.path.join(work, "photos", "*.JPG")))
total = sum(os.path.getsize(p) for p in photos)

def info_zip():
    out = os.path.join(work, "zip.zip")
    t = time.perf_counter()
    subprocess.run(["zip", "-0", "-q", "-j", out] + photos, check=True)
    fd = os.open(out, os.O_RDONLY); os.fsync(fd); os.close(fd)
    rate = os.path.getsize(out) / (time.perf_counter() - t)
    os.remove(out)
    return rate

def python_zip():
    out = os.path.join(work, "py.zip")
    t = time.perf_counter()
    with open(out, "wb") as f:
        with zipfile.ZipFile(f, "w", zipfile.ZIP_STORED) as z:
            for p in photos:
                z.write(p, os.path.basename(p))
        f.flush(); os.fsync(f.fileno())
    rate = os.path.getsize(out) / (time.perf_counter() - t)
    os.remove(out)
    return rate

def runs(name, key):
    return [b[key] for b in ours["benchmarks"] if b["run_name"].startswith(name) and b["run_type"] == "iteration"]

mine = runs("BM_LocalArchive500Photos", "bytes_per_second")
z = [info_zip() for _ in range(3)]
p = [python_zip() for _ in range(3)]
mb = lambda v: f"{v/1e6:.0f} MB/s"
print(f"500 photos, {total/1e9:.2f} GB")
print(f"ours: min {mb(min(mine))} median {mb(statistics.median(mine))}")
print(f"zip -0 -q: min {mb(min(z))} median {mb(statistics.median(z))}")
print(f"python zipfile: min {mb(min(p))} median {mb(statistics.median(p))}")
best = max(statistics.median(z), statistics.median(p))
print(f"ratio to the faster reference (medians): {statistics.median(mine)/best:.2f} (target 1.0)")
frame = runs("BM_ArchiveWindowFrame10000", "real_time")
print(f"Export to ZIP window frame, 10,000 frames chosen: min {min(frame):.1f} us median {statistics.median(frame):.1f} us")
PY
