#!/usr/bin/env bash
# Brings the WebView2 SDK that the Windows build compiles against into build/webview2-sdk with the
# machine's own NuGet client, checks the package against its pinned SHA-512, and points
# build/webview2-sdk/native at its headers and loaders. Quiet when it is there already.
set -euo pipefail
cd "$(dirname "$0")/.."

version=1.0.4314.35
# The package's SHA-512 as NuGet records it (base64), so a changed package is never built against.
sha512=cOaiVqP3BmQHMnxGpZzANM22tUXgycrisyJHjIGNzIaMsm8iXj7Kx+ceYg+RbYwJtzT009qfcFTocvVLY+ekMw==
out=build/webview2-sdk
package=$out/packages/microsoft.web.webview2/$version

if [ -f "$package/.velm-checked" ] && [ -L "$out/native" ]; then exit 0; fi
if ! command -v dotnet >/dev/null 2>&1; then
  echo "fetch-webview2-sdk: no dotnet on this machine, so the Windows editor is not built" >&2
  exit 0
fi

mkdir -p "$out/project"
cp tools/webview2-sdk/webview2-sdk.csproj "$out/project/"
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
if ! log=$(dotnet restore "$out/project/webview2-sdk.csproj" --packages "$out/packages" 2>&1); then
  printf '%s\n' "$log" >&2
  echo "fetch-webview2-sdk: the restore of Microsoft.Web.WebView2 $version failed" >&2
  exit 1
fi

actual=$(openssl dgst -sha512 -binary "$package/microsoft.web.webview2.$version.nupkg" | base64 -w0)
if [ "$actual" != "$sha512" ]; then
  echo "fetch-webview2-sdk: Microsoft.Web.WebView2 $version has SHA-512 $actual, expected $sha512" >&2
  rm -rf "$package"
  exit 1
fi
touch "$package/.velm-checked"
ln -sfn "packages/microsoft.web.webview2/$version/build/native" "$out/native"
