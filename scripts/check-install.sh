#!/usr/bin/env bash
# Installs a built tree into a throwaway prefix and runs both programs from
# there with the source tree out of reach, so a file that only the build
# folder has (an asset looked up beside the sources) shows up as a failure.
#   scripts/check-install.sh BUILD_DIR          cmake --install into a temp prefix
#   scripts/check-install.sh --root ROOT        a tree unpacked from the .deb files (usr/...)
# Ends with "install: N passed, M failed" and exits non-zero on a failure.
set -uo pipefail
cd "$(dirname "$0")/.."
src=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if [ "${1:-}" = "--root" ]; then
  prefix=$2/usr
else
  build=${1:-build}
  prefix=$scratch/prefix
  if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "install: 0 passed, 1 failed"
    exit 1
  fi
fi

passed=0
failed=0
check() {  # check NAME COMMAND...: runs the command where the source tree is hidden
  local name=$1
  shift
  local out=$scratch/out.$passed.$failed
  # A mount namespace with an empty folder over the sources (root only);
  # elsewhere the check still runs, without the proof that the tree is unused.
  if unshare -m true 2>/dev/null; then
    unshare -m sh -c 'mount -t tmpfs none "$0" && exec "$@"' "$src" \
      env -u WOMPEL_ASSET_DIR HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
      SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$@" >"$out" 2>&1
  else
    env -u WOMPEL_ASSET_DIR HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
      SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$@" >"$out" 2>&1
  fi
  local rc=$?
  if [ $rc -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name (exit code $rc):"
    tail -n 20 "$out"
  fi
}

mkdir -p "$scratch/home"
game=$prefix/bin/wompelcar
[ -x "$prefix/games/wompelcar" ] && game=$prefix/games/wompelcar  # the Debian package's place
check "wompelcar --version" "$game" --version
check "wompelcar --headless --frames 30" "$game" --headless --frames 30
check "wompelcar-server --help" "$prefix/bin/wompelcar-server" --help
check "wompelcar-server --version" "$prefix/bin/wompelcar-server" --version
for f in "$prefix/share/applications/wompelcar.desktop" "$prefix/share/icons/hicolor/scalable/apps/wompelcar.svg" \
         "$prefix/share/wompelcar/scenes/build.json" "$prefix/share/doc/wompelcar/README.md" \
         "$prefix/lib/systemd/system/wompelcar-server.service" \
         "$prefix/share/wompelcar-server/ghosts/levels.json" "$prefix/share/wompelcar-server/ghosts/grounds.json" \
         "$prefix/share/wompelcar-server/web/replay.js" "$prefix/share/wompelcar-server/web/bild/car_chassis.svg" \
         "$prefix/share/wompelcar/web/style.css"; do
  if [ -f "$f" ]; then
    passed=$((passed + 1)); echo "ok   ${f#$prefix/}"
  else
    failed=$((failed + 1)); echo "FAIL ${f#$prefix/} is missing"
  fi
done
if command -v desktop-file-validate >/dev/null 2>&1; then
  check "desktop entry valid" desktop-file-validate "$prefix/share/applications/wompelcar.desktop"
fi

echo "install: $passed passed, $failed failed"
[ $failed -eq 0 ]
