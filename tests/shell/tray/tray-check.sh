#!/usr/bin/env bash
# The real program and a panel of its own (tests/shell/tray/SniWatcher.cpp) on a session bus of
# the check's own, as a user meets them:
#  - a StatusNotifierWatcher started after the program gets the item, with the offline tooltip,
#    its pictures from 16 to 128 pixels and "Open Nirvo" first in its menu;
#  - "Open Nirvo" in the panel's menu shows the main window on the screen;
#  - a panel that starts again gets the item again.
# Usage: tests/shell/tray/tray-check.sh <nirvo executable in its program folder> <sni_watcher>
set -euo pipefail
exe=$(realpath "${1:?usage: tray-check.sh <nirvo> <sni_watcher>}")
watcher=$(realpath "${2:?usage: tray-check.sh <nirvo> <sni_watcher>}")
for tool in Xvfb xdpyinfo xdotool dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)"; exit 1; }
done

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/xvfb.sh"
pids=()
cleanup_extra='for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done'
fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log "$work/prog/dat/log.txt"; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}
wait_for() { # wait_for <seconds> <command...>
  local n=$(( $1 * 10 )); shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}

cp -r "$(dirname "$exe")" "$work/prog"
home=$work/home
mkdir -p "$home/.config/nirvo/dosdevices"
for n in $(seq 2 16); do ln -s /dev/null "$home/.config/nirvo/dosdevices/com$n"; done
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb

# The bus listens on a file of its own: a program in a network namespace of its own still
# reaches it (an abstract socket belongs to the namespace).
dbus-daemon --session --nofork --address="unix:path=$work/bus" >"$work/bus.log" 2>&1 & pids+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
wait_for 5 test -S "$work/bus" || fail "dbus-daemon did not start"

# The program's ports are free in a network namespace of its own; the same user inside it, so
# the bus knows the program as the user.
isolate=()
if unshare --user --map-current-user --net true 2>/dev/null; then
  isolate=(unshare --user --map-current-user --net)
else
  echo "note: no network namespace here; the program uses the machine's own ports"
fi

(cd "$work/prog" && exec "${isolate[@]}" ./nirvo) >"$work/nirvo.log" 2>&1 & prog=$!; pids+=($prog)
wait_for 90 xdotool search --onlyvisible --name '^Nirvo Internet Dialer$' >/dev/null ||
  fail "the connection dialog was not shown"
# The program is up and found no panel; the panel starts now.
sleep 1
if xdotool search --onlyvisible --name '^Nirvo$' >/dev/null; then fail "the main window is shown at start"; fi
panel() { # panel <log> [--click <label>]: starts a panel, its lines going to <log>
  local log=$1; shift
  "$watcher" "$@" >"$log" 2>&1 & watcher_pid=$!; pids+=($watcher_pid)
}
seen() { grep -qxF -- "$2" "$1"; }

panel "$work/panel1.log" --click "_Open Nirvo"
wait_for 10 grep -q '^registered ' "$work/panel1.log" || fail "a panel started late did not get the item"
wait_for 10 grep -q '^clicked ' "$work/panel1.log" || fail "the panel could not read the item"
seen "$work/panel1.log" "status Active" || fail "the item's status is not Active"
seen "$work/panel1.log" "tooltip Nirvo (offline)|" || fail "the item's tooltip is not the offline one"
seen "$work/panel1.log" "pixmaps 16,22,24,32,48,64,128" || fail "the item's pictures are not 16 to 128 pixels"
grep -q '^menu _Open Nirvo:1,:1,_Connect:1,_Disconnect:' "$work/panel1.log" ||
  fail "the item's menu does not start with Open Nirvo and the popup's items"
wait_for 10 xdotool search --onlyvisible --name '^Nirvo$' >/dev/null ||
  fail "\"Open Nirvo\" in the panel's menu did not show the main window"

# The panel ends and starts again: the item comes back.
kill "$watcher_pid"
wait "$watcher_pid" 2>/dev/null || true
panel "$work/panel2.log"
wait_for 10 grep -q '^registered ' "$work/panel2.log" || fail "a panel started again did not get the item"
wait_for 10 grep -q '^menu ' "$work/panel2.log" || fail "the panel started again could not read the item"
kill -0 "$prog" 2>/dev/null || fail "the program ended"
cat "$work/panel1.log"
echo "PASS"
