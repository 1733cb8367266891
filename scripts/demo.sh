#!/usr/bin/env bash
# Builds everything, lays out what an application ships (the DLL with the
# reference platform beside it, and the sample application) in a new folder
# and runs the sample there under Wine; the library finds and starts the
# platform itself. Exits with the sample's exit code.
#
# The demo has a Wine prefix of its own, so it neither disturbs nor is
# disturbed by tests running in the same build tree. Each run uses a new
# folder, and the kernel objects of a session are named after the platform's
# path, so a platform left from an earlier run cannot answer this one; the
# wineserver is stopped at the end, which ends the platform too.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

kiv_install_deps || exit 1
mkdir -p "$KIV_BUILD_ROOT"
kiv_build_windows || exit 1

KIV_WINEPREFIX="$KIV_BUILD_ROOT/demo-wineprefix"
trap kiv_stop_wine EXIT
kiv_start_wine || exit 1

# The server was just restarted, so nothing runs from the earlier folders.
rm -rf "$KIV_BUILD_ROOT"/demo-app.*
app=$(mktemp -d "$KIV_BUILD_ROOT/demo-app.XXXXXX") || exit 1
for f in kivclient.dll KivPlatform.exe kiv-sample.exe; do
  if [ ! -f "$KIV_WIN_BUILD/bin/$f" ]; then
    echo "demo: $f was not built" >&2
    exit 1
  fi
  cp "$KIV_WIN_BUILD/bin/$f" "$app/"
done
kiv_log "running the sample application from $app"
ls -l "$app"
started_ms=$(($(date +%s%N) / 1000000))
(cd "$app" && wine ./kiv-sample.exe </dev/null)
status=$?
kiv_log "kiv-sample.exe exited with $status after $(($(date +%s%N) / 1000000 - started_ms)) ms"
exit $status
