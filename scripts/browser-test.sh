#!/usr/bin/env bash
# The web pages' browser test on its own: installs Debian's chromium when it
# is missing (as root or through sudo), builds what the test needs and runs it.
# ./test installs chromium too (scripts/install-deps.sh --test) and runs the same
# test; where chromium cannot be had it is skipped with a message.
#
#   scripts/browser-test.sh            # build/ as ./test uses it
#   scripts/browser-test.sh --keep DIR # also leave the screenshots in DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WOMPEL_BUILD_DIR:-build}

if ! command -v chromium >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1 && SUDO="sudo"
  if [ "$(id -u)" -eq 0 ] || [ -n "$SUDO" ]; then
    echo "browser-test: installing chromium"
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends chromium
  else
    echo "browser-test: chromium is missing and cannot be installed here (not root, no sudo); skipped" >&2
    exit 0
  fi
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target wompelcar-server ghost_dump
exec python3 tests/browser/browser_test.py --server "$build/bin/wompelcar-server" --ghost-dump "$build/bin/ghost_dump" "$@"
