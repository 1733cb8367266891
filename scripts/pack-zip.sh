#!/usr/bin/env bash
# pack-zip.sh ARCHIVE FOLDER EPOCH
#
# Packs FOLDER into the zip ARCHIVE (replaced if it exists), FOLDER's own
# name being the top folder of every entry, so that the archive's bytes
# depend on nothing but the names and contents of the files:
#   - entries are the files only (no directory entries), in byte order of
#     their paths;
#   - every entry's time is EPOCH (seconds since 1970, UTC; zip stores it in
#     two-second steps, from 1980 on), whatever the machine's time zone;
#   - modes are 0755 for .exe and .dll files and 0644 for every other file,
#     whatever the umask was;
#   - no extra fields: no owner, group, access or change time.
# The modes and times of FOLDER's files are set to those values on disk too,
# so FOLDER should be a staging copy. Needs Info-ZIP's zip (the archiver
# that leaves those fields out when asked; CMake's writes the access and
# change times of the files).
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: pack-zip.sh ARCHIVE FOLDER EPOCH" >&2
  exit 2
fi
archive="$1" folder="$2" epoch="$3"
# 315532800 is 1980-01-01, the first time a zip entry can hold.
if ! [[ "$epoch" =~ ^[0-9]+$ ]] || [ "$epoch" -lt 315532800 ]; then
  echo "pack-zip: EPOCH must be a number of seconds from 315532800 (1980) on, not '$epoch'" >&2
  exit 2
fi
if [ ! -d "$folder" ]; then
  echo "pack-zip: no folder $folder" >&2
  exit 2
fi
command -v zip >/dev/null || { echo "pack-zip: zip is not installed" >&2; exit 1; }

archive_dir=$(cd "$(dirname "$archive")" && pwd)
archive="$archive_dir/$(basename "$archive")"
parent=$(cd "$(dirname "$folder")" && pwd)
name=$(basename "$folder")
cd "$parent"

# One name a line: a name holding a line break fails at chmod below.
files=$(find "$name" -type f | LC_ALL=C sort)
if [ -z "$files" ]; then
  echo "pack-zip: $folder holds no files" >&2
  exit 1
fi
while IFS= read -r file; do
  case "$file" in
    *.exe | *.dll) chmod 0755 "$file" ;;
    *) chmod 0644 "$file" ;;
  esac
  touch -d "@$epoch" "$file"
done <<<"$files"

rm -f "$archive"
# -X: no extra fields; -D: no directory entries; -@: names from stdin, in
# the order given. The time zone decides how zip writes the entry times.
printf '%s\n' "$files" | TZ=UTC zip -X -D -q -9 -@ "$archive"
