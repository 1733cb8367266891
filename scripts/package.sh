#!/usr/bin/env bash
# Builds the Windows tree, installs it into a staging folder and packs what an
# application ships and builds against into one archive:
#
#   $KIV_BUILD_ROOT/kivclient-<version>-win32.zip
#     kivclient-<version>-win32/bin/      kivclient.dll, KivPlatform.exe, kivctl.exe
#     kivclient-<version>-win32/lib/      import library, kivclient.def, CMake package
#     kivclient-<version>-win32/include/  kivclient.h
#     kivclient-<version>-win32/share/doc/kivclient/
#
# The version is the CMake project version, as the installed package
# configuration records it. The shipped binaries are stripped of their debug
# information (the build strips kivclient.dll in bin/ already and keeps its
# information in kivclient.dll.debug there, which is not shipped). Prints the
# archive's path on success.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

kiv_install_deps
mkdir -p "$KIV_BUILD_ROOT"
kiv_build_windows

staging="$KIV_BUILD_ROOT/package-staging"
rm -rf "$staging"
kiv_log "installing into $staging"
cmake --install "$KIV_WIN_BUILD" --prefix "$staging/root" --strip >"$KIV_BUILD_ROOT/package-install.log"

version_file="$staging/root/lib/cmake/KivClient/KivClientConfigVersion.cmake"
version=$(sed -n 's/^set(PACKAGE_VERSION "\([^"]*\)")$/\1/p' "$version_file")
if [ -z "$version" ]; then
  echo "package: no version in $version_file" >&2
  exit 1
fi

name="kivclient-$version-win32"
mv "$staging/root" "$staging/$name"
archive="$KIV_BUILD_ROOT/$name.zip"
rm -f "$archive"
# CMake writes the zip itself, so no archiver needs installing.
(cd "$staging" && cmake -E tar cf "$archive" --format=zip "$name")
kiv_log "packed $(cd "$staging" && find "$name" -type f | wc -l) files"
echo "$archive"
