#!/usr/bin/env bash
# Builds the game for the browser (WebAssembly) into build-web/site/:
# index.html, wompelcar.js, wompelcar.wasm, wompelcar.data (the assets).
#   scripts/build-web.sh            libraries once, then the game (incremental)
#   WOMPEL_WEB_DIR=dir scripts/build-web.sh   another build folder
#   WOMPEL_WEB_JOBS=n                          parallel jobs (default 6)
#
# Only builds. The game runs its workers as threads (shared memory), so the
# server must send the page and its files with
#   Cross-Origin-Opener-Policy: same-origin
#   Cross-Origin-Embedder-Policy: require-corp
# (without them the browser has no SharedArrayBuffer and the page stops).
# The page reads config.json beside it ({"serverUrl": ..., "apiToken": ...})
# and talks to that server; without it the game runs offline (docs/web.md).
# URL parameters for tests: ?autopilot, ?race-loop, ?scene=NAME, ?frames=N,
# ?renderer=auto|software|gpu.
#
# The libraries come from Debian's source packages (scripts/debian-source.sh),
# built with Debian's emscripten into build-web/deps/ once; each is rebuilt
# only when its stamp is missing or this script changed its recipe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${WOMPEL_WEB_DIR:-$root/build-web}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${WOMPEL_WEB_JOBS:-6}
deps=$out/deps
src=$deps/src
prefix=$deps/prefix
mkdir -p "$src" "$prefix" "$deps/build"

# One build at a time per folder: a second waits for the first.
exec 9>"$out/.lock"
flock 9

"$root/scripts/install-deps.sh" --web >&2
if ! command -v emcc >/dev/null 2>&1; then
  echo "build-web: emcc is missing (scripts/install-deps.sh --web installs emscripten)" >&2
  exit 1
fi
# Debian's emscripten runs its JS tools with whatever node is first on PATH;
# Debian's node modules (acorn, ...) live here.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
# Ports download from the internet: never let emcc reach for them.
export EM_FROZEN_CACHE=1

# Threads: the game's workers (scene reading, picture making, sound making,
# file writing) run as they do on the desktop, so every library is compiled
# for shared memory too (a -pthread link refuses objects built without it).
flags="-O2 -ffp-contract=off -pthread"
cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  "-DCMAKE_INSTALL_PREFIX=$prefix" "-DCMAKE_FIND_ROOT_PATH=$prefix" "-DCMAKE_PREFIX_PATH=$prefix"
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags")

unpack() { "$root/scripts/debian-source.sh" "$1" "$src"; }

# build_lib NAME RECIPE-FUNCTION: runs the recipe unless the stamp says it
# was built with this same recipe text.
build_lib() {
  local name=$1 recipe=$2
  local stamp=$deps/build/$name.stamp
  local want
  want=$( (declare -f "$recipe"; echo "$flags") | sha256sum | cut -d' ' -f1)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    return 0
  fi
  echo "build-web: building $name" >&2
  local started=$SECONDS
  "$recipe"
  echo "$want" > "$stamp"
  echo "build-web: $name done in $((SECONDS - started)) s" >&2
}

cmake_lib() {  # cmake_lib SOURCE-DIR BUILD-NAME ARGS...
  local s=$1 b=$deps/build/$2
  shift 2
  rm -rf "$b"
  emcmake cmake -S "$s" -B "$b" "${cmake_common[@]}" "$@" >"$b.log" 2>&1 ||
    { tail -n 40 "$b.log" >&2; return 1; }
  { cmake --build "$b" -j "$jobs" && cmake --install "$b"; } >>"$b.log" 2>&1 ||
    { tail -n 40 "$b.log" >&2; return 1; }
}

recipe_zlib() {
  # Its CMake wants a file the Debian tarball lacks, and configure renames
  # zconf.h in the source tree: build in a copy.
  local s b=$deps/build/zlib
  s=$(unpack zlib)
  rm -rf "$b" && cp -r "$s" "$b"
  (cd "$b" && CFLAGS="$flags" emconfigure ./configure --static --prefix="$prefix" &&
    emmake make -j "$jobs" libz.a && emmake make install) >"$b.log" 2>&1 ||
    { tail -n 40 "$b.log" >&2; return 1; }
}

recipe_libpng() {
  cmake_lib "$(unpack libpng1.6)" libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    "-DZLIB_ROOT=$prefix" "-DZLIB_LIBRARY=$prefix/lib/libz.a" "-DZLIB_INCLUDE_DIR=$prefix/include"
}

recipe_freetype() {
  cmake_lib "$(unpack freetype)" freetype -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON \
    "-DZLIB_LIBRARY=$prefix/lib/libz.a" "-DZLIB_INCLUDE_DIR=$prefix/include"
}

recipe_sdl2() {
  # Threads on: the game calls SDL from its workers (pictures, sounds), so
  # its locks and per-thread error texts must be real.
  cmake_lib "$(unpack libsdl2)" sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=ON -DSDL_PTHREADS=ON
}

recipe_sdl2_image() {
  cmake_lib "$(unpack libsdl2-image)" sdl2_image -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
    -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF \
    "-DZLIB_LIBRARY=$prefix/lib/libz.a" "-DZLIB_INCLUDE_DIR=$prefix/include" \
    "-DPNG_LIBRARY=$prefix/lib/libpng16.a" "-DPNG_PNG_INCLUDE_DIR=$prefix/include"
}

recipe_sdl2_ttf() {
  cmake_lib "$(unpack libsdl2-ttf)" sdl2_ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_FREETYPE=ON \
    "-DFREETYPE_LIBRARY=$prefix/lib/libfreetype.a" "-DFREETYPE_INCLUDE_DIRS=$prefix/include/freetype2" \
    "-DZLIB_LIBRARY=$prefix/lib/libz.a" "-DZLIB_INCLUDE_DIR=$prefix/include"
}

recipe_sdl2_mixer() {
  # WAV only: the game synthesises its clips.
  cmake_lib "$(unpack libsdl2-mixer)" sdl2_mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OGG=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_WAVE=ON \
    -DSDL2MIXER_DEPS_SHARED=OFF
}

recipe_utf8proc() {
  cmake_lib "$(unpack utf8proc)" utf8proc -DUTF8PROC_ENABLE_TESTING=OFF -DUTF8PROC_INSTALL=ON
}

recipe_json() {
  # Header-only: the system's headers, copied so the prefix is self-contained.
  mkdir -p "$prefix/include"
  rm -rf "$prefix/include/nlohmann" && cp -r /usr/include/nlohmann "$prefix/include/"
}

build_lib zlib recipe_zlib
build_lib libpng recipe_libpng
build_lib freetype recipe_freetype
build_lib sdl2 recipe_sdl2
build_lib sdl2_image recipe_sdl2_image
build_lib sdl2_ttf recipe_sdl2_ttf
build_lib sdl2_mixer recipe_sdl2_mixer
build_lib utf8proc recipe_utf8proc
build_lib json recipe_json
[ "${WOMPEL_WEB_LIBS_ONLY:-}" = 1 ] && exit 0

# ---- the game: the project's own CMake under emcmake (incremental)
game=$out/game
site=$out/site
if [ ! -f "$game/build.ninja" ]; then
  emcmake cmake -S "$root" -B "$game" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DWOMPEL_WEB_PREFIX=$prefix" "-DWOMPEL_SOURCE_CACHE=$src" "-DWOMPEL_WEB_SITE_DIR=$site" >&2
fi
cmake --build "$game" -j "$jobs" --target wompelcar wompel_web_page >&2
# Only what the page loads stays in the site folder.
for f in "$site"/*; do
  case "${f##*/}" in
    index.html|config.json|wompelcar.js|wompelcar.wasm|wompelcar.data|wompelcar.worker.js) ;;
    *) rm -rf "$f" ;;
  esac
done
echo "$site"
