# Shared by the scripts: installing what is missing, configuring and building
# both trees, and the Wine server of the private prefix.

KIV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KIV_BUILD_ROOT="${KIV_BUILD_ROOT:-$KIV_ROOT/build}"
KIV_WIN_BUILD="$KIV_BUILD_ROOT/win"
KIV_NATIVE_BUILD="$KIV_BUILD_ROOT/native"
KIV_WINEPREFIX="$KIV_WIN_BUILD/wineprefix"
KIV_JOBS="${KIV_JOBS:-$(nproc)}"

kiv_log() { printf '== %s\n' "$*"; }

# Installs the cross compiler, Wine (32-bit too), CMake, Ninja and clang with
# its sanitizer runtimes, unless they are all present.
kiv_install_deps() {
  local missing=()
  command -v cmake >/dev/null || missing+=(cmake)
  command -v ninja >/dev/null || missing+=(ninja-build)
  command -v i686-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-i686)
  command -v i686-w64-mingw32-windres >/dev/null || missing+=(binutils-mingw-w64-i686)
  command -v wine >/dev/null || missing+=(wine wine64)
  dpkg -s wine32:i386 >/dev/null 2>&1 || missing+=(wine32:i386)
  command -v clang++ >/dev/null || missing+=(clang)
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

kiv_build_windows() {
  local type="${1:-RelWithDebInfo}"
  if [ ! -f "$KIV_WIN_BUILD/build.ninja" ]; then
    cmake -S "$KIV_ROOT" -B "$KIV_WIN_BUILD" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$KIV_ROOT/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE="$type" >"$KIV_BUILD_ROOT/configure-win.log" 2>&1 ||
      { cat "$KIV_BUILD_ROOT/configure-win.log"; return 1; }
  fi
  cmake --build "$KIV_WIN_BUILD" -j "$KIV_JOBS"
}

kiv_build_native() {
  if [ ! -f "$KIV_NATIVE_BUILD/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$KIV_ROOT" -B "$KIV_NATIVE_BUILD" -G Ninja \
      -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON -DKIV_FUZZ=ON >"$KIV_BUILD_ROOT/configure-native.log" 2>&1 ||
      { cat "$KIV_BUILD_ROOT/configure-native.log"; return 1; }
  fi
  cmake --build "$KIV_NATIVE_BUILD" -j "$KIV_JOBS"
}

# One persistent wineserver for the prefix while the caller runs; stopped by
# kiv_stop_wine, which callers install as an EXIT trap.
kiv_start_wine() {
  export WINEPREFIX="$KIV_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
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
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
  fi
}
