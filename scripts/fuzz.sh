#!/usr/bin/env bash
# Fuzzes every decoder: builds the native tree (clang, libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each fuzz target for
# SECONDS (default 60), the targets side by side as far as the cores allow.
#
#   scripts/fuzz.sh [SECONDS] [--merge]
#
# Each target starts from a copy of its committed corpus (fuzz/corpus/<target>)
# made in $KIV_BUILD_ROOT/native/fuzz-run/<target>/corpus; logs and any
# crash, leak, timeout or out-of-memory input land beside it. Only --merge
# writes to the committed corpus: it adds the run's inputs that bring new
# coverage. Prints one line per target and exits non-zero when any target
# found a fault.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

seconds=60
merge=0
for arg in "$@"; do
  case "$arg" in
    --merge) merge=1 ;;
    ''|*[!0-9]*) echo "usage: $0 [SECONDS] [--merge]" >&2; exit 2 ;;
    *) seconds="$arg" ;;
  esac
done

targets=(fuzz_call_answer fuzz_settings fuzz_history fuzz_use_kiv fuzz_package_choice)
limits=(-timeout=10 -rss_limit_mb=2048)

kiv_install_deps || exit 1
mkdir -p "$KIV_BUILD_ROOT"
kiv_log "native build with the fuzz targets"
kiv_build_native || exit 1
for t in "${targets[@]}"; do
  [ -x "$KIV_NATIVE_BUILD/fuzz/$t" ] || { echo "missing $KIV_NATIVE_BUILD/fuzz/$t (is KIV_FUZZ on and the compiler clang?)" >&2; exit 1; }
done

run_root="$KIV_NATIVE_BUILD/fuzz-run"

run_target() {
  local t="$1" work="$run_root/$1"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -R "$KIV_ROOT/fuzz/corpus/$t/." "$work/corpus/"
  local start=$SECONDS
  "$KIV_NATIVE_BUILD/fuzz/$t" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1
  echo $? >"$work/exit"
  echo $((SECONDS - start)) >"$work/seconds"
}

kiv_log "fuzzing ${#targets[@]} targets for ${seconds} s each, at most $KIV_JOBS at a time"
running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$KIV_JOBS" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

# name, executions, executions per second, and cov:, ft: and corp: (inputs
# kept/bytes) of libFuzzer's last status line: the DONE line, or the last
# one before a fault.
status=0
printf '%-18s %12s %9s %6s %7s %12s %8s  %s\n' target executions exec/s cov ft corpus seconds result
for t in "${targets[@]}"; do
  work="$run_root/$t"
  code=$(cat "$work/exit")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$work/log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<<"$last")
  findings=$(find "$work/artifacts" -type f | wc -l)
  if [ "$code" -eq 0 ] && [ "$findings" -eq 0 ]; then
    result=ok
  else
    result="FAULT (exit $code): $(grep -m1 -E 'ERROR: |invariant broken|SUMMARY: ' "$work/log" | cut -c1-100); inputs in $work/artifacts"
    status=1
  fi
  printf '%-18s %12s %9s %6s %7s %12s %8s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" \
    "${corpus:-?}" "$(cat "$work/seconds")" "$result"
done

if [ "$merge" -eq 1 ]; then
  if [ "$status" -ne 0 ]; then
    echo "not merging: a target found a fault" >&2
  else
    for t in "${targets[@]}"; do
      before=$(find "$KIV_ROOT/fuzz/corpus/$t" -type f | wc -l)
      "$KIV_NATIVE_BUILD/fuzz/$t" "${limits[@]}" -merge=1 "$KIV_ROOT/fuzz/corpus/$t" "$run_root/$t/corpus" \
        >"$run_root/$t/merge.log" 2>&1 || { echo "merge of $t failed; see $run_root/$t/merge.log" >&2; status=1; }
      after=$(find "$KIV_ROOT/fuzz/corpus/$t" -type f | wc -l)
      echo "merged $t: $((after - before)) new inputs in fuzz/corpus/$t"
    done
  fi
fi
exit $status
