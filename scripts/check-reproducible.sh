#!/usr/bin/env bash
# check-reproducible.sh [--also-usual] [ROOT_A ROOT_B]
#
# Shows that scripts/package.sh makes the same bytes from the same commit:
# runs it in two fresh build roots (default: build/reproducible-a inside the
# checkout and a folder of another depth under /tmp), then compares every
# archive of the one with its namesake of the other, byte for byte. With
# --also-usual it also runs package.sh in the usual build root
# ($KIV_BUILD_ROOT, default build/: incremental, with the tests, and with
# whatever compiler cache the environment sets) and compares its archives
# too.
#
# Each fresh root builds both Windows trees from nothing, with ccache
# turned off (a cache hit would give the second root the very object of the
# first and hide a path that differs) and without the tests, which ship
# nothing. That takes minutes, so it is not part of scripts/test.sh: the
# suite checks in seconds what breaks most easily (no build path in the
# installed files, the same bytes from packing twice). Exits non-zero when
# any archive differs, naming it; the roots are kept for a look.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usual_root=""
if [ "${1:-}" = --also-usual ]; then
  usual_root="$KIV_BUILD_ROOT"
  shift
fi
if [ $# -eq 2 ]; then
  roots=("$1" "$2")
elif [ $# -eq 0 ]; then
  roots=("$KIV_ROOT/build/reproducible-a" "$(mktemp -d /tmp/kiv-reproducible.XXXXXX)/nested/b")
else
  echo "usage: check-reproducible.sh [--also-usual] [ROOT_A ROOT_B]" >&2
  exit 2
fi

# A root is emptied before use only when this script made it.
marker=.kiv-reproducible-root
for root in "${roots[@]}"; do
  if [ -e "$root" ] && [ ! -e "$root/$marker" ] && [ -n "$(ls -A "$root")" ]; then
    echo "check-reproducible: $root is not empty and was not made by this script; name another root" >&2
    exit 2
  fi
done
for root in "${roots[@]}"; do
  rm -rf "$root"
  mkdir -p "$root"
  touch "$root/$marker"
  kiv_log "packaging in $root"
  start=$(date +%s)
  KIV_BUILD_ROOT="$root" CCACHE_DISABLE=1 KIV_CONFIGURE_ARGS="-DKIV_BUILD_TESTS=OFF" \
    "$KIV_ROOT/scripts/package.sh" >"$root/check-reproducible.log" 2>&1 ||
    { tail -40 "$root/check-reproducible.log"; echo "check-reproducible: package.sh failed in $root" >&2; exit 1; }
  kiv_log "packaged in $(( $(date +%s) - start )) s"
done

status=0
compare() {
  local a="$1" b="$2"
  if cmp -s "$a" "$b"; then
    kiv_log "same bytes: $(basename "$a") ($(stat -c %s "$a") bytes, sha256 $(sha256sum "$a" | cut -c1-16))"
  else
    echo "check-reproducible: $a and $b differ" >&2
    cmp "$a" "$b" >&2 || true
    status=1
  fi
}
mapfile -t archives < <(cd "${roots[0]}" && ls kivclient-*.zip)
if [ ${#archives[@]} -ne 4 ]; then
  echo "check-reproducible: expected 4 archives in ${roots[0]}, found: ${archives[*]:-none}" >&2
  exit 1
fi
for archive in "${archives[@]}"; do
  compare "${roots[0]}/$archive" "${roots[1]}/$archive"
done

if [ -n "$usual_root" ]; then
  kiv_log "packaging in the usual root $usual_root"
  "$KIV_ROOT/scripts/package.sh" >"$usual_root/check-reproducible-usual.log" 2>&1 ||
    { tail -40 "$usual_root/check-reproducible-usual.log"; echo "check-reproducible: package.sh failed in $usual_root" >&2; exit 1; }
  for archive in "${archives[@]}"; do
    compare "$usual_root/$archive" "${roots[0]}/$archive"
  done
fi
exit $status
