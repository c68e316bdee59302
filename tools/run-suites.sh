#!/usr/bin/env bash
# Runs the given make targets (the test suites) at the same time and prints each one's whole
# output, in one piece, as soon as it ends; a summary of every suite's result and time follows.
# Fails if any suite failed. Each suite's output is also kept in build/test-logs/<target>.log.
# A suite still running after SUITE_SECONDS (default 1500) is ended as failed, after its log gets
# the list of its processes, so that a hang shows where it is instead of using up a CI run; the
# same is printed for every running suite when this script itself is stopped.
# Usage: tools/run-suites.sh TARGET [NAME=VALUE ...] ...  (a target's variables follow it)
set -uo pipefail
cd "$(dirname "$0")/.."
logs=build/test-logs
mkdir -p "$logs"
limit=${SUITE_SECONDS:-1500}

declare -A pids=() started=() args=() watchdogs=()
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

# The processes of a suite, which runs in a session (and process group) of its own.
processes_of() {
  ps -o pid,ppid,etime,time,stat,args --forest -s "$1" 2>/dev/null | cut -c1-300
}

# Ends everything in a suite's session, also what a test runner put in process groups of their
# own: politely, then for good.
end_session() {
  pkill -TERM -s "$1" 2>/dev/null
  for _ in $(seq 20); do
    pgrep -s "$1" >/dev/null || return 0
    sleep 1
  done
  pkill -KILL -s "$1" 2>/dev/null
}

# When this script is stopped (a CI time limit, Ctrl-C), show what each running suite was doing.
stopped() {
  trap - TERM INT
  for target in "${order[@]}"; do
    local pid=${pids[$target]:-}
    [ -n "$pid" ] || continue
    echo "==== make $target: still running when the suites were stopped; its output so far ===="
    tail -n 200 "$logs/$target.log"
    echo "==== its processes ===="
    processes_of "$pid"
    end_session "$pid"
    kill "${watchdogs[$target]}" 2>/dev/null
  done
  exit 143
}
trap stopped TERM INT

for target in "${order[@]}"; do
  started[$target]=$SECONDS
  # A session of its own, so that the watchdog can list and end everything the suite started.
  # shellcheck disable=SC2086  # the target's variables are separate words
  setsid make --no-print-directory "$target" ${args[$target]} >"$logs/$target.log" 2>&1 &
  pid=$!
  pids[$target]=$pid
  # The watchdog writes only to the log: a stray sleep holding our output open would keep a
  # reader of it waiting.
  (
    sleep "$limit" &
    sleeper=$!
    trap 'kill $sleeper 2>/dev/null; exit 0' TERM
    wait $sleeper
    if kill -0 "$pid" 2>/dev/null; then
      { echo "==== make $target: still running after $limit s, so it is ended; its processes: ===="
        processes_of "$pid"; } >>"$logs/$target.log"
      end_session "$pid"
    fi
  ) >/dev/null 2>&1 &
  watchdogs[$target]=$!
done

status=0
summary=()
remaining=${#order[@]}
while [ "$remaining" -gt 0 ]; do
  ended=
  wait -n -p ended "${pids[@]}"
  code=$?
  if [ -z "$ended" ]; then
    # No suite left to wait for, though some were never reported: say which, do not spin.
    echo "==== lost track of: ${!pids[*]} ===="
    status=1
    break
  fi
  for target in "${order[@]}"; do
    [ "${pids[$target]:-}" = "$ended" ] || continue
    unset "pids[$target]"
    kill "${watchdogs[$target]}" 2>/dev/null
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
