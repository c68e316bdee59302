#!/usr/bin/env bash
# Runs the given make targets (the test suites) at the same time and prints each one's whole
# output, in one piece, as soon as it ends; a summary of every suite's result and time follows.
# Fails if any suite failed. Each suite's output is also kept in build/test-logs/<target>.log.
# Usage: tools/run-suites.sh TARGET [NAME=VALUE ...] ...  (a target's variables follow it)
set -uo pipefail
cd "$(dirname "$0")/.."
logs=build/test-logs
mkdir -p "$logs"

declare -A pids=() started=() args=()
order=()
current=
for word in "$@"; do
  if [[ $word == *=* && -n $current ]]; then
    args[$current]+=" $word"
  else
    current=$word
    order+=("$word")
    args[$word]=
  fi
done

for target in "${order[@]}"; do
  started[$target]=$SECONDS
  # shellcheck disable=SC2086  # the target's variables are separate words
  make --no-print-directory "$target" ${args[$target]} >"$logs/$target.log" 2>&1 &
  pids[$target]=$!
done

status=0
summary=()
remaining=${#order[@]}
while [ "$remaining" -gt 0 ]; do
  wait -n -p ended "${pids[@]}"
  code=$?
  for target in "${order[@]}"; do
    [ "${pids[$target]:-}" = "$ended" ] || continue
    unset "pids[$target]"
    remaining=$((remaining - 1))
    took=$((SECONDS - started[$target]))
    if [ "$code" -eq 0 ]; then result=passed; else result="FAILED (exit $code)"; status=1; fi
    echo "==== make $target: begin ===="
    cat "$logs/$target.log"
    echo "==== make $target: $result in ${took} s ===="
    summary+=("$(printf '%-14s %-18s %4d s' "$target" "$result" "$took")")
  done
done

echo "==== suites ===="
printf '%s\n' "${summary[@]}"
exit $status
