#!/usr/bin/env bash
# The real program under a given window manager (openbox or icewm), for what only a window
# manager shows:
#  - a second start while a box of the first start is up brings that box forward, with the
#    keyboard;
#  - the registration wizard opens wholly on the screen, its title bar included, and Escape
#    cancels it.
# Usage: tests/shell/desktop/edges-check.sh <nirvo executable in its program folder> <openbox|icewm>
set -euo pipefail
exe=$(realpath "${1:?usage: edges-check.sh <nirvo> <openbox|icewm>}")
wm=${2:?usage: edges-check.sh <nirvo> <openbox|icewm>}
for tool in Xvfb xdpyinfo xprop xwininfo xdotool xmessage "$wm" python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)"; exit 1; }
done

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/xvfb.sh"
pids=()
cleanup_extra='for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done'
fail() {
  echo "FAIL ($wm): $*"
  for f in "$work"/*.log "$work/prog/dat/log.txt"; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' || true
  exit 1
}
trap 'echo "FAIL ($wm): line $LINENO: \"$BASH_COMMAND\" failed"' ERR

cp -r "$(dirname "$exe")" "$work/prog"
home=$work/home
mkdir -p "$home/.config/nirvo/dosdevices"
for n in $(seq 2 16); do ln -s /dev/null "$home/.config/nirvo/dosdevices/com$n"; done
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS

# Each start gets a network namespace of its own with only loopback, so the service's fixed
# ports are free whatever else runs on the machine.
isolate=()
if unshare -rn true 2>/dev/null && command -v ip >/dev/null; then
  isolate=(unshare -rn sh -c 'ip link set lo up && exec "$@"' isolated)
fi

case "$wm" in
  openbox)
    openbox --sm-disable >"$work/wm.log" 2>&1 & pids+=($!)
    for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
    # So that every wait below ends on what the program did, not on openbox dozing off.
    "$here/../../support/openbox-wake" & pids+=($!)
    ;;
  icewm)
    icewm >"$work/wm.log" 2>&1 & pids+=($!)
    for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
    ;;
  *) echo "FAIL: unknown window manager $wm"; exit 1 ;;
esac

window() { # window <exact title> [seconds]: the id of the shown window, waiting up to 10 s
  local ids
  for _ in $(seq $(( ${2:-10} * 10 ))); do
    ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
    [ -n "$ids" ] && { echo "$ids" | head -n1; return 0; }
    sleep 0.1
  done
  return 1
}
wait_for() { # wait_for <seconds> <command...>
  local n=$(( $1 * 10 )); shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# The window with the keyboard focus, by the window manager's own word.
active() { xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//'; }
is_active() { [ $(( $(active) )) = $(( $1 )) ]; }

# --- A second start while a box of the first start is up brings the box forward --------------
holder='import socket,time
s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 2711)); s.listen(); print("held", flush=True); time.sleep(60)'
if [ ${#isolate[@]} -gt 0 ]; then
  (cd "$work/prog" && exec unshare -rn sh -c 'ip link set lo up && { timeout 60 python3 -c "$0" &
    until grep -q ":0A97 00000000:0000 0A" /proc/net/tcp; do sleep 0.1; done; exec ./nirvo; }' "$holder") >"$work/taken.log" 2>&1 & taken=$!
else
  python3 -c "$holder" & pids+=($!)
  until grep -q ":0A97 00000000:0000 0A" /proc/net/tcp; do sleep 0.1; done
  (cd "$work/prog" && exec ./nirvo) >"$work/taken.log" 2>&1 & taken=$!
fi
pids+=($taken)
box=$(window "Socket Error" 60) || fail "no \"Socket Error\" box when port 2711 is taken"
# The user works in another window meanwhile (the box stays on top, without the keyboard).
xmessage -name other -geometry 600x400+100+100 "another program" & pids+=($!)
other=$(window "other") || fail "the other window did not come up"
xdotool windowactivate --sync "$other"
wait_for 5 is_active "$other" || fail "the other window did not get the keyboard"
status=0
(cd "$work/prog" && "${isolate[@]}" timeout 10 ./nirvo) >"$work/second.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the second start ended with $status"
wait_for 5 is_active "$box" || fail "the first start's box did not come forward (active: $(active), box $box)"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
status=0
wait "$taken" || status=$?
[ "$status" = 1 ] || fail "with port 2711 taken the start ended with $status, not 1"
echo "the box came forward"

# --- The registration wizard opens on the screen and Escape cancels it ---------------------------
rm -rf "$XDG_RUNTIME_DIR/nirvo"
(cd "$work/prog" && exec "${isolate[@]}" ./nirvo) >"$work/first.log" 2>&1 & first=$!; pids+=($first)
dialer=$(window "Nirvo Internet Dialer" 60) || fail "the connection dialog was not shown"
# Connect, not registered yet: the wizard.
xdotool windowactivate --sync "$dialer" key --clearmodifiers alt+o
wizard=$(window "User Information" 20) || fail "Connect did not open the registration wizard"
sleep 0.5 # the window manager frames it
client_top=$(xwininfo -id "$wizard" | sed -n 's/.*Absolute upper-left Y: *//p')
extents=$(xprop -id "$wizard" _NET_FRAME_EXTENTS | sed -n 's/.*= //p')
title=$(echo "$extents" | cut -d, -f3 | tr -d ' ')
echo "wizard: client top $client_top, frame extents $extents"
[ -n "$title" ] || fail "the window manager gave the wizard no frame extents"
[ $(( client_top - title )) -ge 0 ] || fail "the wizard's title bar is above the screen (client top $client_top, title $title)"
xdotool windowactivate --sync "$wizard" key --clearmodifiers Escape
wait_for 5 sh -c "! xdotool search --onlyvisible --name '^User Information\$' >/dev/null" ||
  fail "Escape did not cancel the wizard"
kill -0 "$first" 2>/dev/null || fail "the program ended with the wizard"
grep -q "Not Registered. Registering." "$work/prog/dat/log.txt" || fail "no registration was started"
kill "$first"
wait "$first" 2>/dev/null || true
echo "PASS ($wm)"
