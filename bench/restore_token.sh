#!/usr/bin/env bash
# One token restore per Disk call, through memory and through a real Secret
# Service, side by side in one run, and the sign-in backend's construction
# before the first frame. The Secret Service is gnome-keyring on a private
# session bus with its own HOME, so no user keyring is touched.
#
# Usage: bench/restore_token.sh [build dir, default build/release] [repetitions, default 10]
set -euo pipefail

build="${1:-build/release}"
reps="${2:-10}"
bench="$build/bench/kavelon-bench"
[ -x "$bench" ] || { echo "no $bench: build the kavelon-bench target first" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kavelon-keyring-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"

env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
  XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" KAVELON_PRIVATE_KEYRING=1 \
  dbus-run-session -- sh -c '
    printf %s kavelon-bench | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null &&
    exec "$0" --benchmark_filter="BM_RestoreToken|BM_DesktopAuthNew" --benchmark_repetitions="$1" \
      --benchmark_report_aggregates_only=false --benchmark_display_aggregates_only=true' "$bench" "$reps"
