#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Quiet and quick when everything is already there.
#   scripts/install-deps.sh          what building and playing need
#   scripts/install-deps.sh --test   also what only the tests use (a browser for
#                                    the score server's web pages and the web game)
#   scripts/install-deps.sh --web    also what the browser build needs
#                                    (scripts/build-web.sh: emscripten, a browser to look);
#                                    the flags combine
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev fonts-dejavu-core
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libboost-dev libsqlite3-dev libpq-dev postgresql
  nlohmann-json3-dev libutf8proc-dev zlib1g-dev libbrotli-dev
  libgtest-dev libgmock-dev libbenchmark-dev rapidjson-dev
  python3 dpkg-dev
)
for flag in "$@"; do
  case "$flag" in
    --test) PACKAGES+=(chromium) ;;
    --web) PACKAGES+=(emscripten chromium brotli) ;;
    *) echo "install-deps: unknown option $flag" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: not root and no sudo; install as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  SUDO="sudo"
fi
# Through env, because sudo does not pass the caller's environment on.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
