# Shared by scripts/run, scripts/test and scripts/bench: build folder, private
# Wine prefix, configure and build.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMO_BUILD_DIR:-$top/build}"

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
WINE64=/usr/lib/wine/wine64
export WINESERVER="${WINESERVER:-$(for w in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do [ -x "$w" ] && { echo "$w"; break; }; done)}"

velmo_build() {
  bash "$top/scripts/setup"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" "$@"
  fi
  cmake --build "$build" -j"$(nproc)"
}

# Runs a command under a virtual display, with the private prefix made ready
# inside the same display (a wineserver started without one would make every
# later window creation fail).
velmo_under_display() {
  mkdir -p "$WINEPREFIX"
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
      "$WINESERVER" -w 2>/dev/null || true
    fi
    "$@"; rc=$?
    "$WINESERVER" -w 2>/dev/null || true
    exit $rc' velmo "$@"
}
