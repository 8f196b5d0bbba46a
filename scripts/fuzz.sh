#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang in build-fuzz and runs each
# for a while. Not part of ./test: the sanitizer build and the runs take long.
#   scripts/fuzz.sh                 every target, 60 s each
#   scripts/fuzz.sh -t 300 scene    only fuzz_scene, 300 s
#   scripts/fuzz.sh -j 4            four targets at a time (default: 1)
#   scripts/fuzz.sh --build-only    build, run nothing
#   scripts/fuzz.sh --list          the target names
# Each run grows build-fuzz/corpus/<target> from the seeds in fuzz/corpus/<target>
# (and the asset folders that hold that kind of file). A crash, leak, sanitizer
# report or time-out leaves its input in build-fuzz/artifacts/<target>/ and the
# report in build-fuzz/logs/<target>.log; the script then exits non-zero.
# Reproduce with: build-fuzz/bin/fuzz_<target> build-fuzz/artifacts/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=1
build_only=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t|--time) seconds="$2"; shift ;;
    -j|--jobs) jobs="$2"; shift ;;
    --build-only) build_only=1 ;;
    --list) ls fuzz/*.cpp | sed -e 's|fuzz/||' -e 's|\.cpp$||' | grep -v '^FuzzSupport$'; exit 0 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <("$0" --list)
fi

# clang and its libFuzzer runtime; the normal build does not need them.
need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi
./scripts/install-deps.sh

build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DWOMPEL_FUZZ=ON >/dev/null
fi
ninja -C "$build" -j "$(nproc)" $(printf 'fuzz_%s ' "${targets[@]}")
[ "$build_only" = 1 ] && exit 0

# Where else real inputs of a target live (read-only seeds).
extra_seeds() {
  case "$1" in
    scene) echo assets/scenes assets/prefabs ;;
    scene_run) echo assets/scenes ;;
    audio_recipe) echo assets/audio ;;
    video_clip) echo assets/video ;;
  esac
}

run_one() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t" "$build/logs"
  # A run that finds nothing exits 0; a finding exits non-zero and leaves its input.
  # Scratch files (settings, config, the server's database) in memory where
  # possible: the targets write and sync a file on every input.
  local scratch=/tmp
  [ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
  if TMPDIR="$scratch" WOMPEL_ASSET_DIR="$PWD/assets" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
     ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=65536 \
       -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1 \
       "$build/corpus/$t" "fuzz/corpus/$t" $(extra_seeds "$t") >"$build/logs/$t.log" 2>&1; then
    echo "fuzz_$t: $(grep -aE '^stat::number_of_executed_units' "$build/logs/$t.log" | tail -n 1 | awk '{print $2}') runs, nothing found"
  else
    echo "fuzz_$t: FOUND a fault, see $build/logs/$t.log and $build/artifacts/$t/"
    return 1
  fi
}

failed=0
running=0
for t in "${targets[@]}"; do
  if [ ! -f "fuzz/$t.cpp" ]; then echo "no target $t (see --list)" >&2; exit 2; fi
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
