#!/usr/bin/env bash
# The viewer's tiers of a 24-megapixel JPEG beside djpeg on the same file,
# interleaved round by round so both sides see the same load: djpeg at 1/4
# (the first tier's own scale), 1/2 (what the 2560 tiers are made from) and
# in full, then Kavelon's first and full tiers at each detail cap (2560,
# 4096 the default, 6144), from an empty store and from one holding the
# full tier. Each side's min and median over the rounds, and the ratio of
# the medians.
#
# The frame is a real photograph enlarged to 6000 x 4000 at quality 90,
# written by the benchmark itself (or the file KAVELON_BENCH_PHOTO names).
# djpeg is no dependency of Kavelon: this script installs Debian's
# libjpeg-turbo-progs for the comparison only.
#
# Usage: bench/viewer_compare.sh [build dir, default build/release] [rounds, default 7]
set -euo pipefail

. "$(dirname "$0")/compare_tools.sh"
bench_program "${1:-}"
need_tool djpeg libjpeg-turbo-progs

work=$(mktemp -d "${TMPDIR:-/tmp}/kavelon-viewer-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
export KAVELON_BENCH_PHOTO="${KAVELON_BENCH_PHOTO:-$work/frame.jpg}"

python3 - "$bench" "${2:-7}" <<'PY'
import json, os, statistics, subprocess, sys, time

bench, rounds = sys.argv[1], int(sys.argv[2])
photo = os.environ["KAVELON_BENCH_PHOTO"]
caps = (2560, 4096, 6144)
figures = {}

def note(key, ms):
    figures.setdefault(key, []).append(ms)

def run_bench(pattern):
    out = subprocess.run([bench, f"--benchmark_filter={pattern}", "--benchmark_format=json"], check=True,
                         capture_output=True, text=True, env=dict(os.environ, KAVELON_BENCH_VIEWS="1")).stdout
    return json.loads(out)["benchmarks"]

def djpeg_round():
    for scale in ("1/4", "1/2", "1/1"):
        start = time.perf_counter()
        subprocess.run(["djpeg", "-scale", scale, photo], check=True, stdout=subprocess.DEVNULL)
        note(f"djpeg {scale}", (time.perf_counter() - start) * 1000)

def kavelon_round():
    for b in run_bench("BM_ViewerDetailGoals"):
        cap, stored = (int(part.split(":")[1]) for part in b["name"].split("/")[1:3])
        if stored:
            note(f"stored full {cap}", b["full_tier_ms_min"])
        else:
            note(f"cold first {cap}", b["first_tier_ms_min"])
            note(f"cold full {cap}", b["full_tier_ms_min"])

run_bench("BM_ViewerDetailGoals/max_side:2560/stored:0")  # writes the frame
for r in range(rounds):
    # Each side goes first every other round.
    sides = (djpeg_round, kavelon_round) if r % 2 == 0 else (kavelon_round, djpeg_round)
    for side in sides:
        side()

def line(label, key, reference):
    a, b = figures[key], figures[reference]
    print(f"{label:36} min {min(a):7.1f}  median {statistics.median(a):7.1f} ms | "
          f"{reference:10} min {min(b):6.1f}  median {statistics.median(b):6.1f} ms | "
          f"ratio of medians {statistics.median(a) / statistics.median(b):.2f}")

with open("/proc/loadavg") as f:
    load = " ".join(f.read().split()[:3])
print(f"Load {load} on {os.cpu_count()} processors, {rounds} rounds")
for cap in caps:
    line(f"first tier, empty store, cap {cap}", f"cold first {cap}", "djpeg 1/4")
    line(f"full tier, empty store, cap {cap}", f"cold full {cap}", "djpeg 1/1")
    line(f"full tier from the store, cap {cap}", f"stored full {cap}", "djpeg 1/1")
line("djpeg -scale 1/2", "djpeg 1/2", "djpeg 1/1")
PY
