#!/usr/bin/env bash
# Builds everything and runs every test: the native build's tests under the
# sanitizers first, then the cross-built tests of both bitnesses under Wine,
# the 32-bit and the 64-bit suite side by side, each in its own prefix with
# its own wineserver. Each suite writes its own log, printed whole once both
# have ended; the last lines are the two CTest summaries. Exits non-zero when
# anything fails.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# A warning fails the run (KIV_WARNINGS_AS_ERRORS=OFF lets it pass).
export KIV_WARNINGS_AS_ERRORS="${KIV_WARNINGS_AS_ERRORS:-ON}"

kiv_install_deps || exit 1
mkdir -p "$KIV_BUILD_ROOT"
status=0

kiv_log "native build (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
if kiv_build_native; then
  kiv_log "native tests"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$KIV_NATIVE_BUILD" -j "$KIV_JOBS" --output-on-failure --no-tests=error || status=1
else
  status=1
fi

# The 64-bit tree's cross-bitness tests run the 32-bit tree's binaries, so
# the 32-bit tree is built first.
suites=()
for bits in 32 64; do
  kiv_log "Windows build, $bits-bit"
  if kiv_build_windows RelWithDebInfo "$bits"; then
    suites+=("$bits")
  else
    status=1
  fi
done
[ ${#suites[@]} -gt 0 ] || exit $status

trap kiv_stop_wine EXIT
# The tests mostly wait on Wine and on one another, so each suite gets half
# the jobs (KIV_TEST_JOBS sets the number per suite) and the two together
# take little longer than one.
jobs=${KIV_TEST_JOBS:-$(( (KIV_JOBS + 1) / 2 ))}
pids=()
for bits in "${suites[@]}"; do
  tree="$KIV_WIN_BUILD"
  [ "$bits" = 64 ] && tree="$KIV_WIN64_BUILD"
  kiv_start_wine "$tree/wineprefix" || exit 1
  kiv_log "Windows tests under Wine, $bits-bit ($tree, log $KIV_BUILD_ROOT/test-win$bits.log)"
  WINEPREFIX="$tree/wineprefix" ctest --test-dir "$tree" -j "$jobs" --output-on-failure --no-tests=error \
    >"$KIV_BUILD_ROOT/test-win$bits.log" 2>&1 </dev/null &
  pids+=($!)
done
failed=()
for i in "${!suites[@]}"; do
  wait "${pids[$i]}" || { status=1; failed+=("${suites[$i]}"); }
done

for bits in "${suites[@]}"; do
  kiv_log "$bits-bit suite"
  cat "$KIV_BUILD_ROOT/test-win$bits.log"
done
for bits in "${suites[@]}"; do
  kiv_log "summary of the $bits-bit suite"
  # CTest's summary starts with the "...% tests passed" line.
  sed -n '/tests passed, .* tests failed out of/,$p' "$KIV_BUILD_ROOT/test-win$bits.log"
done
[ ${#failed[@]} -eq 0 ] || kiv_log "failed: the ${failed[*]}-bit suite(s)"
exit $status
