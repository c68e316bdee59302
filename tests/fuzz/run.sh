#!/usr/bin/env bash
# Runs every libFuzzer target of BUILD for SECONDS each, JOBS at a time, from its committed seeds.
# New inputs go to BUILD/corpus/<target> (kept between runs), an input that fails to
# BUILD/findings/<target>-*; each target's output is in BUILD/logs/<target>.log.
# Usage: tests/fuzz/run.sh BUILD SECONDS JOBS
set -uo pipefail
build=$1 seconds=$2 jobs=$3
seeds=$(cd "$(dirname "$0")" && pwd)/seeds
mkdir -p "$build/corpus" "$build/findings" "$build/logs"

run_one() {
  local build=$1 seconds=$2 seeds=$3 program=$4
  # velm-fuzz-channel-message fuzzes with seeds/channel_message.
  local name=${program##*/velm-fuzz-}
  name=${name//-/_}
  mkdir -p "$build/corpus/$name"
  if "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$name-" "$build/corpus/$name" "$seeds/$name" \
      >"$build/logs/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" | grep -o '[0-9]*$') runs, nothing found"
  else
    echo "fuzz $name: FAILED (input kept in $build/findings/; log $build/logs/$name.log)"
    grep -E -A30 'property does not hold|ERROR: |runtime error' "$build/logs/$name.log" | head -40
    return 1
  fi
}
export -f run_one

programs=$(find "$build" -maxdepth 1 -type f -name 'velm-fuzz-*' -executable | sort)
[ -n "$programs" ] || { echo "no fuzz targets in $build" >&2; exit 1; }
printf '%s\n' $programs | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ "$build" "$seconds" "$seeds" {}
