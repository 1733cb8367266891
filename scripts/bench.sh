#!/usr/bin/env bash
# The performance benchmark: builds a release tree of its own, runs the
# native futex ping-pong and kiv-bench.exe under Wine (every case side by
# side, in repeated rounds), and writes docs/performance.md with the chart
# docs/performance-latency.png. The last lines printed are the figures, one
# "key value" per line (ratio.call_vs_bare 1.01, ms.init_warm 0.85, ...),
# the kernel requests per step among them (requests.call_client 4, ...),
# which scripts/count-requests.sh counts in a wineserver trace of a second,
# untimed run of the marked steps.
#
#   scripts/bench.sh [kiv-bench.exe arguments]   e.g. --rounds=3
#
# KIV_BUILD_ROOT picks the build root (default build/bench).
# KIV_BENCH_LOAD_COMPARE may name another build of kivclient.dll (a Linux
# path), whose LoadLibraryW + FreeLibrary is timed beside ours
# (us.load_unload_before, ratio.load_unload_after_vs_before). Exits non-zero
# when the build or any benchmark case fails; a missed goal is a figure, not
# a failure.
set -uo pipefail
KIV_BUILD_ROOT="${KIV_BUILD_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/bench}"
export KIV_BUILD_ROOT
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

kiv_install_deps || exit 1
if ! command -v gnuplot >/dev/null; then
  kiv_log "installing: gnuplot-nox"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends gnuplot-nox ||
    { echo "cannot install gnuplot-nox" >&2; exit 1; }
fi
mkdir -p "$KIV_BUILD_ROOT"

kiv_log "release build (i686-w64-mingw32) in $KIV_WIN_BUILD"
if ! kiv_build_windows Release; then
  # Half-done work elsewhere in the tree must not stop the benchmark: what it
  # runs is enough.
  kiv_log "the whole tree does not build; building only the benchmark's programs"
  cmake --build "$KIV_WIN_BUILD" -j "$KIV_JOBS" --target kiv_bench || exit 1
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$KIV_WIN_BUILD/CMakeCache.txt")
[ "$build_type" = Release ] || kiv_log "note: $KIV_WIN_BUILD was configured as $build_type, not Release"

results="$KIV_BUILD_ROOT/results"
rm -rf "$results"
mkdir -p "$results"

kiv_log "native futex ping-pong"
c++ -O2 -std=c++17 -Wall -Wextra -o "$KIV_BUILD_ROOT/futex-pingpong" "$KIV_ROOT/bench/futex_pingpong.cpp" || exit 1
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
"$KIV_BUILD_ROOT/futex-pingpong" 20000 "$results/futex.samples" || exit 1

trap kiv_stop_wine EXIT
kiv_start_wine || exit 1
compare=()
if [ -n "${KIV_BENCH_LOAD_COMPARE:-}" ]; then
  [ -f "$KIV_BENCH_LOAD_COMPARE" ] || { echo "KIV_BENCH_LOAD_COMPARE: no file $KIV_BENCH_LOAD_COMPARE" >&2; exit 1; }
  compare=(--load-compare="Z:$(realpath "$KIV_BENCH_LOAD_COMPARE")")
fi
kiv_log "kiv-bench.exe ${compare[*]} $*"
started=$(date +%s)
wine "$KIV_WIN_BUILD/bin/kiv-bench.exe" --out="Z:$results" --native-samples="Z:$results/futex.samples" "${compare[@]}" "$@" \
  >"$results/bench.out" 2>"$results/bench.err"
bench_status=$?
elapsed=$(( $(date +%s) - started ))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
if [ $bench_status -ne 0 ] || [ ! -s "$results/figures.txt" ]; then
  cat "$results/bench.err" >&2
  echo "kiv-bench.exe failed (exit code $bench_status); docs/ left as they were" >&2
  exit 1
fi

# Kernel requests per step, exact where timings drift: the marked steps once
# more, against a server of the same prefix that logs every request (too
# slow for the timed run).
kiv_log "kernel requests (wineserver -d1 trace)"
kiv_stop_wine
trace="$results/wineserver.trace"
wineserver -f -p -d1 </dev/null >/dev/null 2>"$trace" &
trace_server=$!
# Wine's own system processes start with the first program, as in
# kiv_start_wine, not in the middle of a marked step.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
wine "$KIV_WIN_BUILD/bin/kiv-bench.exe" --only=requests --rounds=1 --calls=20 --duration-ms=50 \
  >"$results/requests.out" 2>"$results/requests.err"
requests_status=$?
kiv_stop_wine
wait "$trace_server" 2>/dev/null
records=$(sed -n 's/^requests\.history_records //p' "$results/requests.out")
if [ $requests_status -ne 0 ] || ! "$KIV_ROOT/scripts/count-requests.sh" "$trace" "${records:-0}" >"$results/requests.txt"; then
  cat "$results/requests.err" >&2
  echo "the request count failed (exit code $requests_status); docs/ left as they were" >&2
  exit 1
fi
rm -f "$trace"
cat "$results/requests.txt" >>"$results/figures.txt"
# The library as it ships, stripped (DllShipped.kivclient_dll holds it to
# 280,000 bytes).
echo "bytes.kivclient_dll $(stat -c %s "$KIV_WIN_BUILD/bin/kivclient.dll")" >>"$results/figures.txt"
# Each figure against its goal, as a table for the document.
awk '
  BEGIN {
    goal["requests.call_client"] = 4; goal["requests.call_platform"] = 1; goal["requests.init_held"] = 12
    goal["requests.init_built"] = 40; goal["requests.per_history_record"] = 1
    print "| Step | Figure | Requests | Goal | Met |"; print "|---|---|---|---|---|"
  }
  $1 in goal {
    printf "| %s | `%s` | %s | <= %s | %s |\n", substr($1, 10), $1, $2, goal[$1], ($2 <= goal[$1] ? "yes" : "**no**")
  }' "$results/requests.txt" >"$results/requests.md"

kiv_log "chart"
gnuplot -e "data='$results'; output='$KIV_ROOT/docs/performance-latency.png'" "$KIV_ROOT/bench/latency_chart.gp" ||
  exit 1

# The machine, as the document shows it.
machine="$results/machine.md"
{
  echo "- CPU: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) logical processors"
  echo "- Memory: $(free -g | awk '/^Mem:/ {print $2}') GiB"
  echo "- System: $(. /etc/os-release && echo "$PRETTY_NAME"), Linux $(uname -r) (virtualisation: $(systemd-detect-virt 2>/dev/null || echo unknown))"
  echo "- Wine: $(wine --version), one persistent wineserver for the benchmark's own prefix"
  echo "- Compiler: $(i686-w64-mingw32-g++-posix --version | head -1), build type $build_type, static runtime"
  echo "- Load average (1, 5, 15 min) before: $load_before; after: $load_after. The machine is shared: other work ran meanwhile."
  echo "- Run: $(date -u '+%Y-%m-%d %H:%M UTC'), $elapsed s, source $(git -C "$KIV_ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)$(git -C "$KIV_ROOT" diff --quiet 2>/dev/null || echo ' with local changes'), arguments: ${*:-(defaults)}${KIV_BENCH_LOAD_COMPARE:+, library compared in the load case: $KIV_BENCH_LOAD_COMPARE}"
} >"$machine"

kiv_log "docs/performance.md"
while IFS= read -r line; do
  case "$line" in
    @MACHINE@) cat "$machine" ;;
    @TABLES@) cat "$results/tables.md" ;;
    @GOALS@) cat "$results/goals.md" ;;
    @REQUESTS@) cat "$results/requests.md" ;;
    @FIGURES@) cat "$results/figures.txt" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$KIV_ROOT/bench/performance.md.in" >"$KIV_ROOT/docs/performance.md"

cat "$results/tables.md"
echo
cat "$results/goals.md"
echo
cat "$results/requests.md"
echo
cat "$results/figures.txt"
