#!/usr/bin/env bash
# Records the bot run of every level scene in assets/scenes/build.json into
# assets/ghosts (rerun whenever a level changes, then commit assets/ghosts).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${WOMPEL_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target wompel-botruns
"$build/bin/wompel-botruns" "$PWD/assets"
