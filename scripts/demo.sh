#!/usr/bin/env bash
# Builds everything, lays out two applications in a new folder, a 32-bit and
# a 64-bit one, each with its kivclient.dll and the sample application, and
# one reference platform both are pinned to, then runs the two samples at
# the same time under Wine: the first library to get there starts the
# platform, and both talk to that one process. kivctl then shows that both
# folders decide the same platform path. Exits non-zero when either sample
# failed.
#
# The demo has a 64-bit Wine prefix of its own (programs of both bitnesses
# run there), so it neither disturbs nor is disturbed by tests running in the
# same build tree. Each run uses a new folder, and the kernel objects of a
# session are named after the platform's path, so a platform left from an
# earlier run cannot answer this one; the wineserver is stopped at the end,
# which ends the platform too.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

kiv_install_deps || exit 1
mkdir -p "$KIV_BUILD_ROOT"
kiv_build_windows RelWithDebInfo 32 || exit 1
kiv_build_windows RelWithDebInfo 64 || exit 1

KIV_WINEPREFIX="$KIV_BUILD_ROOT/demo-wineprefix"
trap kiv_stop_wine EXIT
kiv_start_wine || exit 1

# The server was just restarted, so nothing runs from the earlier folders.
rm -rf "$KIV_BUILD_ROOT"/demo-app.*
demo=$(mktemp -d "$KIV_BUILD_ROOT/demo-app.XXXXXX") || exit 1
copy() {  # copy FROM_BIN FILE TO_FOLDER
  if [ ! -f "$1/$2" ]; then
    echo "demo: $1/$2 was not built" >&2
    exit 1
  fi
  mkdir -p "$3" && cp "$1/$2" "$3/"
}
copy "$KIV_WIN_BUILD/bin" KivPlatform.exe "$demo/platform"
copy "$KIV_WIN_BUILD/bin" kivctl.exe "$demo/platform"
for bits in 32 64; do
  bin="$KIV_WIN_BUILD/bin"
  [ "$bits" = 64 ] && bin="$KIV_WIN64_BUILD/bin"
  copy "$bin" kivclient.dll "$demo/app$bits"
  copy "$bin" kiv-sample.exe "$demo/app$bits"
  wine "$demo/platform/kivctl.exe" use-kiv write "Z:${demo//\//\\}\\app$bits\\UseKiv.dat" \
    "Z:${demo//\//\\}\\platform\\KivPlatform.exe" </dev/null || exit 1
done
kiv_log "running the 32-bit and the 64-bit sample application at the same time from $demo"
ls -lR "$demo"
started_ms=$(($(date +%s%N) / 1000000))
pids=()
for bits in 32 64; do
  (cd "$demo/app$bits" && wine ./kiv-sample.exe </dev/null >"$demo/sample$bits.out" 2>&1) &
  pids+=($!)
done
status=0
for i in 0 1; do
  bits=$((32 * (i + 1)))
  wait "${pids[$i]}"
  code=$?
  [ $code -eq 0 ] || status=1
  kiv_log "$bits-bit kiv-sample.exe exited with $code"
  cat "$demo/sample$bits.out"
done
kiv_log "both done after $(($(date +%s%N) / 1000000 - started_ms)) ms; the platform each library decides:"
for bits in 32 64; do
  wine "$demo/platform/kivctl.exe" status --dir "Z:${demo//\//\\}\\app$bits" </dev/null
done
exit $status
