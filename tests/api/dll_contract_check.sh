#!/usr/bin/env bash
# Checks what a loader and an application see of a built binary, from its
# PE headers as objdump -p prints them:
#
#   dll_contract_check.sh OBJDUMP BITS BINARY library EXPORT...
#   dll_contract_check.sh OBJDUMP BITS BINARY program
#   dll_contract_check.sh OBJDUMP BITS BINARY shipped [MAX_BYTES]
#
# Both kinds: an image of the tree's bitness BITS, 32 (PE32, i386) or 64
# (PE32+, x86-64), that imports Windows system DLLs only, never the
# compiler's runtime DLLs (libstdc++, libgcc, winpthread). The names of the
# system DLLs and of the exports are the same in both bitnesses.
# library: also a DLL exporting exactly the EXPORT names (the build passes
# those of src/api/exports.cmake) as they are written (no stdcall "@N"
# decoration, no leading underscore, no extra or ordinal-only entries),
# carrying a version resource. program: also not a DLL.
#
# shipped, alone: the binary is in the form it ships in, with no debug
# sections (objdump -h lists none named .debug_*) and, given MAX_BYTES, no
# larger than that. The build strips the DLL in place after linking, so a
# build that skipped the step, or a change that pulls a large part of the
# static runtime back in, fails here.
#
# Prints every fault found and exits 1 when there is one.
set -uo pipefail

usage() {
  echo "usage: $0 OBJDUMP BITS BINARY library EXPORT... | OBJDUMP BITS BINARY program | OBJDUMP BITS BINARY shipped [MAX_BYTES]" >&2
  exit 2
}
[ $# -ge 4 ] || usage
objdump=$1
bits=$2
binary=$3
kind=$4
shift 4
case "$bits" in
  32) file_format=pei-i386 magic='010b[[:space:]]+\(PE32\)' ;;
  64) file_format=pei-x86-64 magic='020b[[:space:]]+\(PE32\+\)' ;;
  *) usage ;;
esac
case "$kind" in
  library) [ $# -gt 0 ] || usage ;;
  program) [ $# -eq 0 ] || usage ;;
  shipped) [ $# -le 1 ] || usage ;;
  *) usage ;;
esac
name=$(basename "$binary")

if [ ! -f "$binary" ]; then
  echo "$name: not built ($binary)"
  exit 1
fi
headers_option=-p
[ "$kind" = shipped ] && headers_option=-h
if ! headers=$("$objdump" "$headers_option" "$binary" 2>&1); then
  echo "$name: objdump cannot read it:"
  echo "$headers"
  exit 1
fi

faults=0
fault() {
  echo "$name: $*"
  faults=$((faults + 1))
}

if [ "$kind" = shipped ]; then
  max_bytes=${1:-}
  # Section lines read "Idx Name Size VMA ...".
  awk '$1 ~ /^[0-9]+$/ { found = 1 } END { exit !found }' <<<"$headers" ||
    fault "objdump lists no sections (output not understood?)"
  debug=$(awk '$1 ~ /^[0-9]+$/ && $2 ~ /^\.debug_/ { print $2 }' <<<"$headers" | tr '\n' ' ')
  [ -z "$debug" ] || fault "carries debug sections: ${debug% }"
  bytes=$(wc -c <"$binary")
  if [ -n "$max_bytes" ] && [ "$bytes" -gt "$max_bytes" ]; then
    fault "$bytes bytes, more than the bound of $max_bytes"
  fi
  if [ $faults -ne 0 ]; then
    echo "$name: $faults fault(s)"
    exit 1
  fi
  echo "$name: ok (shipped: $bytes bytes${max_bytes:+, bound $max_bytes}, no debug sections)"
  exit 0
fi

grep -q "file format $file_format\$" <<<"$headers" || fault "not a $file_format image: $(grep -m1 'file format' <<<"$headers")"
grep -Eq "^Magic[[:space:]]+$magic" <<<"$headers" || fault "not the $bits-bit optional header: $(grep -m1 '^Magic' <<<"$headers")"

# The characteristics are listed one per line after their hex value, up to
# the first empty line.
characteristics=$(sed -n '/^Characteristics/,/^$/p' <<<"$headers")
if [ "$kind" = library ]; then
  grep -qx $'\tDLL' <<<"$characteristics" || fault "not marked as a DLL"
else
  grep -qx $'\tDLL' <<<"$characteristics" && fault "marked as a DLL"
fi

# Windows system DLLs that a binary of this project may reasonably import.
system_dll='^(kernel32|kernelbase|ntdll|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|version|msvcrt|ucrtbase|ws2_32|psapi|userenv|bcrypt|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$(sed -n 's/^\tDLL Name: //p' <<<"$headers")
[ -n "$imports" ] || fault "imports nothing (objdump output not understood?)"
while IFS= read -r dll; do
  [ -n "$dll" ] || continue
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
  if [[ "$lower" =~ (libstdc|libgcc|winpthread|mingw) ]]; then
    fault "imports the compiler runtime DLL $dll (link it statically)"
  elif ! [[ "$lower" =~ $system_dll ]]; then
    fault "imports $dll, which is not a Windows system DLL"
  fi
done <<<"$imports"

if [ "$kind" = library ]; then
  expected=$(printf '%s\n' "$@" | sort)
  # Names are listed after "[Ordinal/Name Pointer] Table", one "[ i] name" a
  # line, up to the first empty line.
  exported=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p' <<<"$headers" | sort)
  if [ "$exported" != "$expected" ]; then
    missing=$(comm -23 <(echo "$expected") <(echo "$exported") | tr '\n' ' ')
    extra=$(comm -13 <(echo "$expected") <(echo "$exported") | tr '\n' ' ')
    fault "exported names differ from the export list; missing: [${missing% }] unexpected: [${extra% }]"
  fi
  address_entries=$(sed -n 's/^\tExport Address Table[[:space:]]*\([0-9a-fA-F]*\)$/\1/p' <<<"$headers" | head -1)
  if [ -z "$address_entries" ] || [ $((16#$address_entries)) -ne $# ]; then
    fault "export address table has ${address_entries:-no} entries (hex), expected $# (no ordinal-only exports)"
  fi

  if ! grep -Eq '^Entry 2 [0-9a-f]{8,16} [0-9a-f]*[1-9a-f][0-9a-f]* Resource Directory' <<<"$headers"; then
    fault "has no resource directory"
  fi
  # The version resource's key, in the UTF-16LE in which resources store it.
  if ! LC_ALL=C grep -aqP 'V\x00S\x00_\x00V\x00E\x00R\x00S\x00I\x00O\x00N\x00_\x00I\x00N\x00F\x00O\x00' "$binary"; then
    fault "has no version resource (VS_VERSION_INFO)"
  fi
fi

if [ $faults -ne 0 ]; then
  echo "$name: $faults fault(s)"
  exit 1
fi
echo "$name: ok ($kind; imports: $(tr '\n' ' ' <<<"$imports"))"
