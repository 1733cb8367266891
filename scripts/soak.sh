#!/usr/bin/env bash
# A longer soak than the one in the test run: the same test (five client
# processes of four threads on one platform, one process terminated at
# random), with more calls per thread and as many runs as asked.
#
#   scripts/soak.sh [CALLS_PER_THREAD] [RUNS]     # default 50000 calls, 1 run
#
# Prints each run's figures; exits non-zero when any run failed. Set
# KIV_RELIABILITY_SEED to repeat a run.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

calls="${1:-50000}"
runs="${2:-1}"
if ! [[ "$calls" =~ ^[0-9]+$ && "$runs" =~ ^[0-9]+$ ]] || [ "$calls" -lt 1 ] || [ "$calls" -gt 2097151 ] ||
  [ "$runs" -lt 1 ]; then
  echo "usage: scripts/soak.sh [CALLS_PER_THREAD (1-2097151)] [RUNS]" >&2
  exit 2
fi

mkdir -p "$KIV_BUILD_ROOT"
kiv_build_windows || exit 1
trap kiv_stop_wine EXIT
kiv_start_wine || exit 1

# Run directly rather than through CTest, whose per-test timeout is sized
# for the short soak.
test_dir="$KIV_WIN_BUILD/tests/reliability"
status=0
for ((run = 1; run <= runs; run++)); do
  kiv_log "soak run $run of $runs, $calls calls per thread"
  (cd "$test_dir" && KIV_SOAK_CALLS="$calls" "$KIV_WIN_BUILD/wine-run" ./kiv_soak_test.exe --gtest_filter='Soak.*') ||
    status=1
done
exit $status
