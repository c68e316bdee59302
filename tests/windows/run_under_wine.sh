#!/bin/sh
# Runs Windows test programs under wine, in a fresh prefix made in a temporary folder and removed
# afterwards, so no run depends on or leaves a wine setup of the user's.
#
#   run_under_wine.sh <folder of the programs> <program.exe>...
#
# Exit 77 (skipped) when the cross build or wine is not there; otherwise 0 only when every program
# ran, ended with exit code 0 and closed with its count of passed tests: "N passed, 0 failed", or
# GoogleTest's "[  PASSED  ] N tests." without a failed one.
set -u
folder=$1
shift
for program in "$@"; do
  if [ ! -f "$folder/$program" ]; then
    echo "no $folder/$program: the Windows cross build is missing (make build makes it where mingw-w64 is installed)"
    exit 77
  fi
done
if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
  echo "no wine here (make deps installs it)"
  exit 77
fi

temp=$(mktemp -d "${TMPDIR:-/tmp}/velm-wine-XXXXXX")
export WINEPREFIX="$temp/prefix" HOME="$temp" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# No display: nothing here draws, and wine's null display driver answers the same.
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1
  timeout 30 wineserver -w >/dev/null 2>&1
  rm -rf "$temp"
}
trap cleanup EXIT INT TERM

# Each wine step has a limit of its own, below the test's, so that the clean-up above always runs:
# a wine server left behind would hold the test runner's output open, and the runner waits for it.
if ! timeout -k 10 300 wineboot -i >"$temp/wineboot.log" 2>&1; then
  cat "$temp/wineboot.log"
  echo "wineboot could not make a prefix in $temp"
  exit 1
fi
# Kept running between the programs, instead of starting again for each.
wineserver -p >/dev/null 2>&1 </dev/null

status=0
for program in "$@"; do
  echo "# $program"
  (cd "$folder" && timeout -k 10 120 wine "./$program") >"$temp/out.txt" 2>"$temp/err.txt" </dev/null
  code=$?
  # A program that failed without printing a line never reached its first check: on a loaded
  # machine wine now and then fails to start one. It gets one more start; a real fault fails again.
  if [ $code -ne 0 ] && [ ! -s "$temp/out.txt" ] && [ ! -s "$temp/err.txt" ]; then
    echo "# $program ended with exit code $code before printing anything; starting it once more"
    (cd "$folder" && timeout -k 10 120 wine "./$program") >"$temp/out.txt" 2>"$temp/err.txt" </dev/null
    code=$?
  fi
  cat "$temp/out.txt"
  [ -s "$temp/err.txt" ] && sed 's/^/# stderr: /' "$temp/err.txt"
  if tail -n 1 "$temp/out.txt" | grep -Eq '^[0-9]+ passed, 0 failed'; then
    closed=yes
  elif grep -Eq '^\[  PASSED  \] [0-9]+ tests?\.' "$temp/out.txt" && ! grep -q '^\[  FAILED  \]' "$temp/out.txt"; then
    closed=yes
  else
    closed=no
  fi
  if [ $code -ne 0 ] || [ $closed = no ]; then
    echo "# $program failed (exit code $code)"
    status=1
  fi
done
exit $status
