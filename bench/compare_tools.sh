# Sourced by the comparison scripts: finds the benchmark program and
# installs the outside tool a script compares with, for the comparison
# only (none of them is a dependency of Kavelon).

# bench_program [build dir]: sets $bench, or stops the script.
bench_program() {
  local build="${1:-build/release}"
  bench="$build/bench/kavelon-bench"
  [ -x "$bench" ] || { echo "no $bench: build the kavelon-bench target first" >&2; exit 1; }
}

# need_tool COMMAND DEBIAN-PACKAGE
need_tool() {
  command -v "$1" >/dev/null 2>&1 && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$2" >/dev/null
}
