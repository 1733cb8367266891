#!/usr/bin/env bash
# Builds everything, lays out what an application ships (the DLL with the
# reference platform beside it) and runs the sample application there under
# Wine; the library starts the platform itself.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

kiv_install_deps || exit 1
mkdir -p "$KIV_BUILD_ROOT"
kiv_build_windows || exit 1
trap kiv_stop_wine EXIT
kiv_start_wine || exit 1

app="$KIV_BUILD_ROOT/demo-app"
rm -rf "$app" && mkdir -p "$app"
for f in kivclient.dll KivPlatform.exe kiv-sample.exe; do
  src=$(find "$KIV_WIN_BUILD" -name "$f" -not -path '*/wineprefix/*' | head -1)
  if [ -z "$src" ]; then
    echo "demo: $f was not built" >&2
    exit 1
  fi
  cp "$src" "$app/"
done
kiv_log "running the sample application from $app"
cd "$app" && wine ./kiv-sample.exe
