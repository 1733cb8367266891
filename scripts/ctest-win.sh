#!/usr/bin/env bash
# Development loop: builds the Windows tree and runs CTest under Wine with
# the given arguments (for example -R NamedMutex).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
mkdir -p "$KIV_BUILD_ROOT"
kiv_build_windows || exit 1
trap kiv_stop_wine EXIT
kiv_start_wine || exit 1
ctest --test-dir "$KIV_WIN_BUILD" -j "$KIV_JOBS" --output-on-failure "$@"
