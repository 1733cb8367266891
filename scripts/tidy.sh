#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every C++ source of the
# project: the Windows sources with the 32-bit tree's compile commands,
# parsed by clang as i686-w64-mingw32 against MinGW's libstdc++ headers,
# and the sources only the native tree builds (the fuzz targets) with its
# commands. Configures the two trees when needed (no build). Prints each
# finding once and exits non-zero when there is any.
#
#   scripts/tidy.sh [FILE...]    (default: every source)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tidy=$(command -v clang-tidy-14 || command -v clang-tidy) || { echo "clang-tidy not found" >&2; exit 1; }
mkdir -p "$KIV_BUILD_ROOT"

# Both trees export compile_commands.json; a tree configured before that
# was the default is told to.
for tree in "$KIV_WIN_BUILD" "$KIV_NATIVE_BUILD"; do
  if [ "$tree" = "$KIV_WIN_BUILD" ]; then
    kiv_configure "$tree" win32 || exit 1
  else
    kiv_configure "$tree" native || exit 1
  fi
  if [ ! -f "$tree/compile_commands.json" ]; then
    cmake "$tree" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || exit 1
  fi
done

# Clang finds MinGW's C headers by itself, but looks for the C++ library
# in the wrong place: take the one the cross compiler uses. Its own
# intrinsics headers stay out; clang brings its own.
mingw_args=(--extra-arg=--target=i686-w64-mingw32 --extra-arg=-nostdinc++)
while read -r dir; do
  case "$dir" in
    */include/c++*) mingw_args+=(--extra-arg=-isystem"$dir") ;;
  esac
done < <(echo | i686-w64-mingw32-g++-posix -xc++ -E -v - 2>&1 | sed -n '/<...> search starts/,/End of/p')

# Every project source in a compile database, once: the 32-bit tree's
# entry when it has one, else the native tree's.
listing=$(python3 - "$KIV_ROOT" "$KIV_WIN_BUILD" "$KIV_NATIVE_BUILD" "$@" <<'EOF'
import json, os, sys
root, win, native, wanted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
wanted = {os.path.realpath(w) for w in wanted}
seen = set()
for tree, kind in ((win, "win"), (native, "native")):
    for entry in json.load(open(os.path.join(tree, "compile_commands.json"))):
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        rel = os.path.relpath(path, root)
        # C and C++ only (not the resource scripts); no third-party sources,
        # nor the probe that must fail to compile.
        if not path.endswith((".cpp", ".c")) or rel.startswith(("..", "build")) or rel == "tests/layers/upward_include.cpp":
            continue
        if path in seen or (wanted and path not in wanted):
            continue
        seen.add(path)
        print(kind, path)
EOF
) || exit 1
[ -n "$listing" ] || { echo "no sources to check" >&2; exit 1; }

# Headers count where they are, and where the layers' include folders
# (symbolic links in the trees) reach them.
filter="^$KIV_ROOT/(src|include|platform|tools|harness|sample|bench|tests|fuzz|build[^/]*/[^/]+/layers)/"
out="$KIV_BUILD_ROOT/tidy"
rm -rf "$out" && mkdir -p "$out"
kiv_log "clang-tidy: $(wc -l <<<"$listing") sources"
export tidy out filter KIV_WIN_BUILD KIV_NATIVE_BUILD
export mingw_args_text="${mingw_args[*]}"
start=$SECONDS
# shellcheck disable=SC2016
printf '%s\n' "$listing" | xargs -P "$KIV_JOBS" -L 1 bash -c '
  kind=$0 file=$1
  log="$out/$(echo "$file" | tr / _).log"
  if [ "$kind" = win ]; then
    "$tidy" --quiet -p "$KIV_WIN_BUILD" --header-filter="$filter" $mingw_args_text "$file" >"$log" 2>&1
  else
    "$tidy" --quiet -p "$KIV_NATIVE_BUILD" --header-filter="$filter" "$file" >"$log" 2>&1
  fi
  echo $? >"$log.rc"'

# A header's finding comes once per source that includes it, and under the
# layer folder's name as well as its own: print each once, by its own place.
findings=$(cat "$out"/*.log | sed -E "s#^$KIV_BUILD_ROOT/[^/]+/layers/[^/]+/#$KIV_ROOT/src/#" | awk '
  /^\/.*:[0-9]+:[0-9]+: (warning|error):/ { keep = !seen[$0]++ }
  /^[0-9]+ warnings? (and [0-9]+ errors? )?generated/ { next }
  keep { print }')
failed=$(grep -lvx 0 "$out"/*.rc 2>/dev/null | wc -l)
kiv_log "clang-tidy: $((SECONDS - start)) s"
if [ -n "$findings" ] || [ "$failed" -gt 0 ]; then
  printf '%s\n' "$findings"
  kiv_log "clang-tidy: $(grep -cE '^/.*: (warning|error):' <<<"$findings") findings, $failed sources not clean (logs in $out)"
  exit 1
fi
kiv_log "clang-tidy: clean"
