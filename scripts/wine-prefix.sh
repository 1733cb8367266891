#!/bin/sh
# Creates the Wine prefix given as $1 once; concurrent callers wait for the
# first one to finish. The prefix is a 64-bit one, where programs of both
# bitnesses run side by side as on 64-bit Windows.
prefix="$1"
[ -f "$prefix/.kiv-ready" ] && exit 0
mkdir -p "$prefix"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.kiv-ready" ]; then
  WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" \
    wineboot -i >"$prefix.boot.log" 2>&1 || { echo "wineboot failed, see $prefix.boot.log" >&2; exit 1; }
  touch "$prefix/.kiv-ready"
fi
