#!/usr/bin/env bash
# Builds both Windows trees, installs each into a staging folder and packs
# what an application ships and builds against into one archive per bitness:
#
#   $KIV_BUILD_ROOT/kivclient-<version>-win32.zip   (32-bit tree)
#   $KIV_BUILD_ROOT/kivclient-<version>-win64.zip   (64-bit tree)
#     kivclient-<version>-winNN/bin/      kivclient.dll, KivPlatform.exe, kivctl.exe
#     kivclient-<version>-winNN/lib/      import library, kivclient.def, CMake package
#     kivclient-<version>-winNN/include/  kivclient.h
#     kivclient-<version>-winNN/share/doc/kivclient/
#
# Every binary of a zip has the zip's bitness, the platform too: the 32-bit
# platform runs wherever the 32-bit DLL does, and the 64-bit one needs no
# 32-bit support from the system. The two talk to either library alike.
#
# The version is the CMake project version, as the installed package
# configuration records it. The shipped binaries are stripped of their debug
# information (the build strips kivclient.dll in bin/ already and keeps its
# information in kivclient.dll.debug there, which is not shipped). Prints the
# archives' paths on success.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

kiv_install_deps
mkdir -p "$KIV_BUILD_ROOT"

archives=()
for bits in 32 64; do
  kiv_build_windows RelWithDebInfo "$bits"
  tree="$KIV_WIN_BUILD"
  [ "$bits" = 64 ] && tree="$KIV_WIN64_BUILD"
  staging="$KIV_BUILD_ROOT/package-staging-win$bits"
  rm -rf "$staging"
  kiv_log "installing the $bits-bit tree into $staging"
  cmake --install "$tree" --prefix "$staging/root" --strip >"$KIV_BUILD_ROOT/package-install-win$bits.log"

  version_file="$staging/root/lib/cmake/KivClient/KivClientConfigVersion.cmake"
  version=$(sed -n 's/^set(PACKAGE_VERSION "\([^"]*\)")$/\1/p' "$version_file")
  if [ -z "$version" ]; then
    echo "package: no version in $version_file" >&2
    exit 1
  fi

  name="kivclient-$version-win$bits"
  mv "$staging/root" "$staging/$name"
  archive="$KIV_BUILD_ROOT/$name.zip"
  rm -f "$archive"
  # CMake writes the zip itself, so no archiver needs installing.
  (cd "$staging" && cmake -E tar cf "$archive" --format=zip "$name")
  kiv_log "packed $(cd "$staging" && find "$name" -type f | wc -l) files into $name.zip"
  archives+=("$archive")
done
printf '%s\n' "${archives[@]}"
