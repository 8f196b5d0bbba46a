#!/usr/bin/env bash
# Unpacks a Debian source package into a folder, taken only from the Debian
# archive the system's apt already uses, without touching the system's apt
# configuration (a private list and cache folder beside the sources).
#   scripts/debian-source.sh PACKAGE DEST
# Prints the unpacked source folder. Safe to run again: an unpacked source is reused.
set -euo pipefail
pkg=$1
dest=$2
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

if [ -f "$dest/.apt/$pkg.done" ]; then
  cat "$dest/.apt/$pkg.done"
  exit 0
fi

if ! command -v dpkg-source >/dev/null 2>&1; then
  echo "debian-source: dpkg-source is missing (scripts/install-deps.sh installs dpkg-dev)" >&2
  exit 1
fi

apt_dir=$dest/.apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
if [ ! -f "$apt_dir/parts/src.sources" ]; then
  # The same archive and signing key as the system's binary packages.
  sources=/etc/apt/sources.list.d/debian.sources
  uri=$(awk '/^URIs:/ {print $2; exit}' "$sources" 2>/dev/null || true)
  suite=$(awk '/^Suites:/ {print $2; exit}' "$sources" 2>/dev/null || true)
  if [ -z "$uri" ] || [ -z "$suite" ]; then
    echo "debian-source: cannot read the archive from $sources" >&2
    exit 1
  fi
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$suite" > "$apt_dir/parts/src.sources"
fi
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/parts"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
if [ -z "$(ls "$apt_dir/lists" 2>/dev/null | grep -v partial)" ]; then
  apt-get "${apt_opts[@]}" update -q >&2
fi

work=$(mktemp -d "$dest/.get.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only -q "$pkg" >&2)
dsc=$(ls "$work"/*.dsc | head -n 1)
version=$(sed -nE 's/^Version: (.*)$/\1/p' "$dsc" | head -n 1)
upstream=${version#*:}
upstream=${upstream%-*}
out=$dest/$pkg-$upstream
rm -rf "$out"
dpkg-source --no-check -x "$dsc" "$out" >&2
echo "$out" > "$apt_dir/$pkg.done"
echo "$out"
