#!/usr/bin/env bash
# Builds both Windows trees, installs each into a staging folder and packs
# what an application ships and builds against into one archive per
# bitness, with a companion archive of the binaries' debug files:
#
#   $KIV_BUILD_ROOT/kivclient-<version>-win32.zip          (32-bit tree)
#   $KIV_BUILD_ROOT/kivclient-<version>-win32-symbols.zip
#   $KIV_BUILD_ROOT/kivclient-<version>-win64.zip          (64-bit tree)
#   $KIV_BUILD_ROOT/kivclient-<version>-win64-symbols.zip
#     kivclient-<version>-winNN/bin/      kivclient.dll, KivPlatform.exe, kivctl.exe
#     kivclient-<version>-winNN/lib/      import library, kivclient.def, CMake package
#     kivclient-<version>-winNN/include/  kivclient.h
#     kivclient-<version>-winNN/share/doc/kivclient/
#   and in the symbols archive, under the same top folder:
#     kivclient-<version>-winNN/bin/      kivclient.dll.debug, KivPlatform.exe.debug,
#                                         kivctl.exe.debug
#
# Every binary of a zip has the zip's bitness, the platform too: the 32-bit
# platform runs wherever the 32-bit DLL does, and the 64-bit one needs no
# 32-bit support from the system. The two talk to either library alike.
#
# The shipped binaries are stripped when they are built; each one's DWARF
# debug information is in <binary>.debug beside it in the tree's bin/, which
# the binary names in its debug link (with the file's CRC) and which carries
# the binary's build id. Unpacked into the same folder as the package, the
# symbols archive puts each debug file beside its binary, where gdb and
# addr2line look for it.
#
# The archives are reproducible: packed again from the same commit, in any
# build root, they have the same bytes. Entry times are the commit's time
# (SOURCE_DATE_EPOCH when set), entries are sorted and their modes fixed
# (scripts/pack-zip.sh); the binaries carry no time of their build and no
# path of the machine (cmake/KivShippedBinaries.cmake).
# scripts/check-reproducible.sh shows it with two fresh build roots.
#
# The version is the CMake project version, as the installed package
# configuration records it. Prints the archives' paths on success.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

kiv_install_deps
mkdir -p "$KIV_BUILD_ROOT"

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch="$SOURCE_DATE_EPOCH"
elif ! epoch=$(git -C "$KIV_ROOT" log -1 --format=%ct 2>/dev/null) || [ -z "$epoch" ]; then
  echo "package: no commit time in $KIV_ROOT; set SOURCE_DATE_EPOCH to the time the zip entries should carry" >&2
  exit 1
fi

archives=()
for bits in 32 64; do
  kiv_build_windows RelWithDebInfo "$bits"
  tree="$KIV_WIN_BUILD"
  [ "$bits" = 64 ] && tree="$KIV_WIN64_BUILD"
  staging="$KIV_BUILD_ROOT/package-staging-win$bits"
  rm -rf "$staging"
  kiv_log "installing the $bits-bit tree into $staging"
  # No --strip: the binaries are stripped already, and strip would write
  # the time of its run into their headers.
  cmake --install "$tree" --prefix "$staging/root" >"$KIV_BUILD_ROOT/package-install-win$bits.log"
  cmake --install "$tree" --prefix "$staging/symbols-root" --component symbols \
    >>"$KIV_BUILD_ROOT/package-install-win$bits.log"

  version_file="$staging/root/lib/cmake/KivClient/KivClientConfigVersion.cmake"
  version=$(sed -n 's/^set(PACKAGE_VERSION "\([^"]*\)")$/\1/p' "$version_file")
  if [ -z "$version" ]; then
    echo "package: no version in $version_file" >&2
    exit 1
  fi

  name="kivclient-$version-win$bits"
  mkdir "$staging/package" "$staging/symbols"
  mv "$staging/root" "$staging/package/$name"
  mv "$staging/symbols-root" "$staging/symbols/$name"
  for kind in package symbols; do
    archive="$KIV_BUILD_ROOT/$name.zip"
    [ "$kind" = symbols ] && archive="$KIV_BUILD_ROOT/$name-symbols.zip"
    "$KIV_ROOT/scripts/pack-zip.sh" "$archive" "$staging/$kind/$name" "$epoch"
    kiv_log "packed $(find "$staging/$kind/$name" -type f | wc -l) files into $(basename "$archive")"
    archives+=("$archive")
  done
done
printf '%s\n' "${archives[@]}"
