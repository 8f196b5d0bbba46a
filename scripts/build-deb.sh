#!/usr/bin/env bash
# Builds the Debian packages (wompelcar, wompelcar-data, wompelcar-server),
# unpacks them into a throwaway root and runs both programs from there, then
# runs lintian on them where it is installed.
#   scripts/build-deb.sh            packages land in build-deb/
# WOMPEL_DEB_BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

# dpkg-shlibdeps (dpkg-dev) reads the library dependencies off the binaries.
need=()
for p in dpkg-dev file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi

build=${WOMPEL_DEB_BUILD_DIR:-build-deb}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWOMPEL_TESTS=OFF -DWOMPEL_GAME_BINDIR=games >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/*.deb)
printf 'built %s\n' "${debs[@]}"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for deb in "${debs[@]}"; do
  dpkg-deb --field "$deb" Package Architecture Depends | sed 's/^/  /'
  dpkg -x "$deb" "$root"
done
./scripts/check-install.sh --root "$root"

if command -v lintian >/dev/null 2>&1; then
  lintian --tag-display-limit 0 "${debs[@]}" || true
else
  echo "(lintian is not installed: apt-get install lintian to check the packages)"
fi
