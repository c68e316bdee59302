#!/usr/bin/env bash
# Brings the C sources of the brotli decoder, which the Windows build compiles (Debian ships the
# library only for Linux), into build/brotli-source: Debian's source package of the same version
# as the Linux build's libbrotli-dev, through apt with a source list of its own (the machine's
# apt configuration is left as it is), checked against its pinned SHA-256. Quiet when it is there.
set -euo pipefail
cd "$(dirname "$0")/.."

version=1.0.9
sha256=f9e8d81d0405ba66d181529af42a3354f838c939095ff99930da6aa9cdf6fe46
out=build/brotli-source
if [ -f "$out/.velm-checked-$version" ]; then exit 0; fi

work=build/brotli-apt
rm -rf "$work" "$out"
mkdir -p "$work/lists/partial" "$work/download"
# The machine's own Debian archive, for sources: its deb line with deb-src in its place.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
archive=$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | grep -E '^(URIs:|deb )' |
  grep -v -e security -e '^#' | head -n 1 | sed -E 's/^URIs: *//; s/^deb (\[[^]]*\] )?//; s/ .*//' || true)
if [ -z "$archive" ]; then
  echo "fetch-brotli-source: no Debian archive in the machine's apt sources" >&2
  exit 1
fi
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main" >"$work/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$PWD/$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$PWD/$work/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root -qq)
if ! log=$(apt-get "${apt_options[@]}" update 2>&1) ||
  ! log=$(cd "$work/download" && apt-get "${apt_options[@]}" --download-only source "brotli=$version-2" 2>&1); then
  printf '%s\n' "$log" >&2
  echo "fetch-brotli-source: apt could not bring brotli's sources" >&2
  exit 1
fi
tarball="$work/download/brotli_$version.orig.tar.gz"
if [ "$(sha256sum "$tarball" | cut -d' ' -f1)" != "$sha256" ]; then
  echo "fetch-brotli-source: $tarball is not the pinned brotli $version" >&2
  exit 1
fi
mkdir -p "$out"
tar -xzf "$tarball" -C "$out" --strip-components=1 "brotli-$version/c" "brotli-$version/LICENSE"
rm -rf "$work"
touch "$out/.velm-checked-$version"
