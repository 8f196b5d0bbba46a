#!/usr/bin/env bash
# Builds the re-run tests with other compilers and instruction sets and runs
# them against the shipped bot runs, which the default build recorded: every
# build must re-run every level's race to the same bits (docs/verification.md).
#   scripts/check-determinism.sh            clang -O2, and gcc -O3 with FMA (x86-64-v3)
#   scripts/check-determinism.sh clang      one of them: clang | fma
# Build folders: build-det-<name> beside the default build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${WOMPEL_JOBS:-6}
variants=("$@")
[ ${#variants[@]} -eq 0 ] && variants=(clang fma)
status=0
for v in "${variants[@]}"; do
  case "$v" in
    clang) env=(CC=clang CXX=clang++); flags="-O2 -DNDEBUG" ;;
    fma) env=(CC=gcc CXX=g++); flags="-O3 -march=x86-64-v3 -DNDEBUG" ;;
    *) echo "check-determinism: unknown variant $v (clang, fma)" >&2; exit 2 ;;
  esac
  dir=build-det-$v
  if [ ! -f "$dir/build.ninja" ]; then
    env "${env[@]}" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWOMPEL_BENCH=OFF \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" >/dev/null
  fi
  cmake --build "$dir" -j "$jobs" --target test_verify >/dev/null
  if WOMPEL_ASSET_DIR=$PWD/assets "$dir/bin/test_verify" --gtest_brief=1 --gtest_filter='RaceReplay.*' >"$dir/determinism.log" 2>&1; then
    echo "check-determinism: $v re-runs every shipped race to the same bits"
  else
    echo "check-determinism: $v differs (see $dir/determinism.log)"
    status=1
  fi
done
exit $status
