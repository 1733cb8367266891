#!/usr/bin/env bash
# Development loop: builds a Windows tree and runs CTest under Wine with the
# given arguments (for example -R NamedMutex). KIV_BITS=64 picks the 64-bit
# tree (built after the 32-bit one, whose binaries its cross-bitness tests
# run); the default is the 32-bit tree.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
mkdir -p "$KIV_BUILD_ROOT"
tree="$KIV_WIN_BUILD"
if [ "${KIV_BITS:-32}" = 64 ]; then
  kiv_build_windows RelWithDebInfo 32 || exit 1
  tree="$KIV_WIN64_BUILD"
fi
kiv_build_windows RelWithDebInfo "${KIV_BITS:-32}" || exit 1
trap kiv_stop_wine EXIT
kiv_start_wine "$tree/wineprefix" || exit 1
ctest --test-dir "$tree" -j "$KIV_JOBS" --output-on-failure "$@"
