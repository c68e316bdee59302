#!/usr/bin/env bash
# Installs what is missing on a fresh Debian machine (run as root); quiet when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' tools/debian-packages.txt)
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
# Debian ships npm apart from nodejs; a Node.js build that bundles its own npm conflicts with it.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing Debian packages (run as root): ${missing[*]}" >&2
    exit 1
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The C++ suites read the bridge's text under these locales as well as in C.
for wanted_locale in de_DE:ISO-8859-1:de_DE.iso88591 tr_TR:UTF-8:tr_TR.utf8; do
  IFS=: read -r source charmap listed <<<"$wanted_locale"
  locale -a | grep -qx "$listed" && continue
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing locale $source.$charmap (run as root)" >&2
    exit 1
  fi
  localedef -i "$source" -f "$charmap" "$source.$charmap"
done

# npm ci only when the lock changed since the last install.
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json node_modules/.velm-lock; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.velm-lock
fi

# The WebView2 SDK for the Windows build, through NuGet, and the brotli decoder's sources.
tools/fetch-webview2-sdk.sh
tools/fetch-brotli-source.sh
