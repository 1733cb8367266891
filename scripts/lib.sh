# Shared by the scripts: installing what is missing, configuring and building
# the trees (native, 32-bit and 64-bit Windows), and the Wine servers of their
# private prefixes.

KIV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KIV_BUILD_ROOT="${KIV_BUILD_ROOT:-$KIV_ROOT/build}"
KIV_WIN_BUILD="$KIV_BUILD_ROOT/win"
KIV_WIN64_BUILD="$KIV_BUILD_ROOT/win64"
KIV_NATIVE_BUILD="$KIV_BUILD_ROOT/native"
KIV_WINEPREFIX="$KIV_WIN_BUILD/wineprefix"
# Every prefix is a 64-bit one, which runs 32-bit programs too.
export WINEARCH=win64
KIV_JOBS="${KIV_JOBS:-$(nproc)}"

kiv_log() { printf '== %s\n' "$*"; }

# Installs the cross compilers of both bitnesses, Wine (32-bit too), CMake,
# Ninja and clang with its sanitizer runtimes, unless they are all present.
kiv_install_deps() {
  local missing=()
  command -v cmake >/dev/null || missing+=(cmake)
  command -v ninja >/dev/null || missing+=(ninja-build)
  command -v i686-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-i686)
  command -v i686-w64-mingw32-windres >/dev/null || missing+=(binutils-mingw-w64-i686)
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
  command -v x86_64-w64-mingw32-windres >/dev/null || missing+=(binutils-mingw-w64-x86-64)
  command -v wine >/dev/null || missing+=(wine wine64)
  dpkg -s wine32:i386 >/dev/null 2>&1 || missing+=(wine32:i386)
  command -v clang++ >/dev/null || missing+=(clang)
  # clang-cl and lld-link build the MSVC-ABI consumers of the tests;
  # llvm-dlltool writes the MSVC-format import library lib/kivclient.lib.
  ls /usr/lib/llvm-*/bin/clang-cl >/dev/null 2>&1 || missing+=(clang-tools)
  command -v lld-link >/dev/null || missing+=(lld)
  command -v llvm-dlltool >/dev/null || missing+=(llvm)
  command -v pkg-config >/dev/null || missing+=(pkg-config)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-dev)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-dev)
  [ -d /usr/src/googletest ] || missing+=(googletest)
  command -v flock >/dev/null || missing+=(util-linux)
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  kiv_log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [[ " ${missing[*]} " == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -q
  # Debian names the sanitizer runtime package after the clang version.
  local pkgs=()
  for p in "${missing[@]}"; do
    if [ "$p" = libclang-rt-dev ]; then
      local v
      v=$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)
      pkgs+=("libclang-rt-${v:-14}-dev")
    else
      pkgs+=("$p")
    fi
  done
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
    $(printf '%s\n' "${pkgs[@]}" | sort -u)
}

# kiv_configure TREE PRESET [CMAKE_ARGS...]: configures TREE from PRESET of
# CMakePresets.json, with CMAKE_ARGS, unless it is configured already. The
# presets' trees lie under build/; for another $KIV_BUILD_ROOT the tree goes
# as -B and the caller passes what else differs. KIV_WARNINGS_AS_ERRORS,
# when set (ON or OFF), is applied to a tree that exists as well.
kiv_configure() {
  local tree="$1" preset="$2"
  shift 2
  local log="$KIV_BUILD_ROOT/configure-$(basename "$tree").log" werror=()
  [ -z "${KIV_WARNINGS_AS_ERRORS:-}" ] || werror=(-DKIV_WARNINGS_AS_ERRORS="$KIV_WARNINGS_AS_ERRORS")
  if [ ! -f "$tree/build.ninja" ]; then
    local args=("$@" "${werror[@]}")
    [ "$KIV_BUILD_ROOT" = "$KIV_ROOT/build" ] || args+=(-B "$tree")
    (cd "$KIV_ROOT" && cmake --preset "$preset" "${args[@]}") >"$log" 2>&1 || { cat "$log"; return 1; }
  elif [ ${#werror[@]} -gt 0 ] && ! grep -qx "KIV_WARNINGS_AS_ERRORS:BOOL=$KIV_WARNINGS_AS_ERRORS" "$tree/CMakeCache.txt"; then
    cmake "$tree" "${werror[@]}" >"$log" 2>&1 || { cat "$log"; return 1; }
  fi
}

# kiv_build_windows [BUILD_TYPE [BITS]]: the 32-bit tree (BITS 32, the
# default) in $KIV_WIN_BUILD or the 64-bit one in $KIV_WIN64_BUILD, whose
# cross-bitness tests use the 32-bit tree's bin/.
kiv_build_windows() {
  local type="${1:-RelWithDebInfo}" bits="${2:-32}"
  local tree="$KIV_WIN_BUILD" preset=win32 args=(-DCMAKE_BUILD_TYPE="$type")
  if [ "$bits" = 64 ]; then
    tree="$KIV_WIN64_BUILD" preset=win64
    [ "$KIV_BUILD_ROOT" = "$KIV_ROOT/build" ] || args+=(-DKIV_OTHER_BITNESS_BIN_DIR="$KIV_WIN_BUILD/bin")
  fi
  kiv_configure "$tree" "$preset" "${args[@]}" || return 1
  cmake --build "$tree" -j "$KIV_JOBS"
}

kiv_build_native() {
  kiv_configure "$KIV_NATIVE_BUILD" native || return 1
  cmake --build "$KIV_NATIVE_BUILD" -j "$KIV_JOBS"
}

# kiv_start_wine [PREFIX]: one persistent wineserver for PREFIX (default
# $KIV_WINEPREFIX) while the caller runs, and WINEPREFIX set to it. Every
# server started is stopped by kiv_stop_wine, which callers install as an
# EXIT trap.
KIV_STARTED_PREFIXES=()
kiv_start_wine() {
  export WINEPREFIX="${1:-$KIV_WINEPREFIX}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
  KIV_STARTED_PREFIXES+=("$WINEPREFIX")
  "$KIV_ROOT/scripts/wine-prefix.sh" "$WINEPREFIX" || return 1
  # The prefix is private to this build tree, so any server still running
  # for it (one left from creating the prefix, or from an interrupted run)
  # is ours to replace.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1 || { echo "cannot start wineserver" >&2; return 1; }
  # The first program started also starts Wine's own system processes, which
  # would inherit (and hold open) the output pipes of whoever ran it; start
  # them here, away from CTest's pipes.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

kiv_stop_wine() {
  local prefix
  for prefix in "${KIV_STARTED_PREFIXES[@]}" "${WINEPREFIX:-}"; do
    if [ -n "$prefix" ] && [ -d "$prefix" ]; then
      WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    fi
  done
}
