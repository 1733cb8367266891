#!/usr/bin/env bash
# Builds everything and runs every test: the native build's tests under the
# sanitizers first, then every cross-built test under Wine. Exits non-zero
# when anything fails; the last lines are CTest's summary of the Wine run.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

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

kiv_log "Windows build (i686-w64-mingw32)"
if kiv_build_windows; then
  trap kiv_stop_wine EXIT
  kiv_start_wine || exit 1
  kiv_log "Windows tests under Wine"
  ctest --test-dir "$KIV_WIN_BUILD" -j "$KIV_JOBS" --output-on-failure --no-tests=error || status=1
else
  status=1
fi
exit $status
