#!/usr/bin/env bash
# Idle cost: how often the program wakes up while it sits offline with its connection dialog
# shown and nothing happening. Counts the context switches of all its threads (a thread that
# sleeps and is woken switches once) over a quiet window after start-up has settled.
# Usage: bench/idle/run.sh [seconds]   (default 30; runs offscreen)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}

cmake --preset normal >/dev/null
cmake --build --preset normal --target nirvo >/dev/null

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp -r build/program "$work/program"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
# Its own network namespace when one can be had, so the fixed ports are free whatever else runs.
launch=()
unshare -rn true 2>/dev/null && launch=(unshare -rn)
(cd "$work/program" && exec "${launch[@]}" ./nirvo >/dev/null 2>&1) &
pid=$!
sleep 5 # start-up, first paint, the modem probe's end

switches() { # all threads of the program -> total context switches so far
  local target=$1 total=0 t
  # Under unshare the program is the child of the launcher.
  for t in /proc/"$target"/task/*/status; do
    total=$((total + $(awk '/ctxt_switches/ {n += $2} END {print n}' "$t")))
  done
  echo "$total"
}
target=$pid
child=$(pgrep -P "$pid" -x nirvo || true)
[ -n "$child" ] && target=$child
[ -d /proc/"$target" ] || { echo "the program did not stay up" >&2; exit 1; }
threads=$(ls /proc/"$target"/task | wc -l)
before=$(switches "$target")
sleep "$seconds"
after=$(switches "$target")
echo "idle for ${seconds} s after start-up: $((after - before)) wake-ups in ${threads} threads"
