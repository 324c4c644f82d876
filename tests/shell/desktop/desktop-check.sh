#!/usr/bin/env bash
# The real program on a virtual display with a window manager (openbox), as a user meets it:
#  - a second start hands over to the running program (which brings its window back) and ends
#    with 0 within two seconds;
#  - without a tray the windows keep their taskbar buttons and minimise normally;
#  - a tray started after the program gets the icon, and minimising then hides the main window
#    into it, leaving nothing on screen; when that tray ends, the hidden window comes back;
#  - the record port taken by another program still stops the start with its box.
# Usage: tests/shell/desktop/desktop-check.sh <nirvo executable in its program folder>
set -euo pipefail
exe=$(realpath "${1:?usage: desktop-check.sh <nirvo>}")
for tool in Xvfb xdpyinfo xprop xwininfo xdotool trayer openbox python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)"; exit 1; }
done

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/xvfb.sh"
pids=()
cleanup_extra='for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done'
# What the program and the window manager are doing: the windows on the screen by name, and for
# each of their threads the state, the kernel function it waits in and, where gdb may attach, the
# stack.
describe() {
  echo "--- window manager: $(xprop -root _NET_SUPPORTING_WM_CHECK 2>&1); $(xprop -root _NET_CLIENT_LIST 2>&1)"
  echo "--- windows with a name (map state, WM_STATE)"
  local id line pid tid
  xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' | sed 's/^ *//' |
    while read -r id line; do
      echo "$id $line | $(map_state "$id" 2>/dev/null), $(wm_state "$id" 2>/dev/null)"
    done || true
  for pid in "${pids[@]}"; do
    case "$(cat /proc/"$pid"/comm 2>/dev/null)" in nirvo | openbox) ;; *) continue ;; esac
    echo "--- threads of $(cat /proc/"$pid"/comm) $pid"
    for tid in /proc/"$pid"/task/*; do
      # The state follows the command name, which may hold blanks and brackets.
      echo "$(basename "$tid") $(cat "$tid/comm" 2>/dev/null) state=$(sed 's/.*) //; s/ .*//' "$tid/stat" 2>/dev/null) wchan=$(cat "$tid/wchan" 2>/dev/null) syscall=$(cut -d' ' -f1 "$tid/syscall" 2>/dev/null)"
    done
    if command -v gdb >/dev/null; then
      timeout 60 gdb -p "$pid" -batch -nx -ex 'thread apply all bt 25' 2>&1 |
        grep -E '^(Thread|#)' | head -n 150 || true
    fi
  done
}
fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log "$work/prog/dat/log.txt"; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  ps -o pid,stat,etime,args -C nirvo || true
  describe
  exit 1
}
# A step that fails outside the checks above says which one it was.
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" failed"; describe' ERR

# A copy of the program folder, so the run writes nothing into the build; every serial port the
# first start probes is /dev/null.
cp -r "$(dirname "$exe")" "$work/prog"
home=$work/home
mkdir -p "$home/.config/nirvo/dosdevices"
for n in $(seq 2 16); do ln -s /dev/null "$home/.config/nirvo/dosdevices/com$n"; done
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
# No session bus: the tray is the XEmbed one, and no notification reaches the user's desktop.
unset DBUS_SESSION_BUS_ADDRESS

# Each start gets a network namespace of its own with only loopback, so the service's fixed
# ports are free whatever else runs on the machine.
isolate=()
if unshare -rn true 2>/dev/null && command -v ip >/dev/null; then
  isolate=(unshare -rn sh -c 'ip link set lo up && exec "$@"' isolated)
else
  echo "note: no network namespace here; the program uses the machine's own ports"
fi

# --debug: a failure shows which map requests the window manager saw and what it made of them.
openbox --sm-disable --debug >"$work/wm.log" 2>&1 & pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
# So that every wait below ends on what the program did, not on openbox dozing off.
"$here/../../support/openbox-wake" & pids+=($!)

window() { # window <exact title> [seconds]: the id of the shown window, waiting up to 10 s
  local ids
  for _ in $(seq $(( ${2:-10} * 10 ))); do
    ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
    [ -n "$ids" ] && { echo "$ids" | head -n1; return 0; }
    sleep 0.1
  done
  return 1
}
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
map_state() { xwininfo -id "$1" | sed -n 's/.*Map State: //p'; }
wait_for() { # wait_for <seconds> <command...>
  local n=$(( $1 * 10 )); shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# The first start also looks for a modem on every serial port and writes its first settings.
began=$(date +%s%N)
(cd "$work/prog" && exec "${isolate[@]}" ./nirvo) >"$work/first.log" 2>&1 & first=$!; pids+=($first)
# A first start that takes long is described while it is still under way (shown with the test's
# output), and gets a minute and a half in all before the check gives up on it.
if ! dialer=$(window "Nirvo Internet Dialer" 15); then
  echo "note: no connection dialog after 15 s; what the program does meanwhile:"
  describe
  dialer=$(window "Nirvo Internet Dialer" 75) || fail "the connection dialog was not shown"
fi
echo "first start showed the connection dialog after $(( ($(date +%s%N) - began) / 1000000 )) ms"
case "$(xprop -id "$dialer" _NET_WM_STATE)" in
  *SKIP_TASKBAR*) fail "without a tray the connection dialog has no taskbar button" ;;
esac

# --- A second start brings the dialog back and ends ------------------------------------------
xdotool windowminimize --sync "$dialer"
[ "$(wm_state "$dialer")" = Iconic ] || fail "the dialog did not minimise"
began=$(date +%s%N)
status=0
(cd "$work/prog" && "${isolate[@]}" timeout 10 ./nirvo) >"$work/second.log" 2>&1 || status=$?
took=$(( ($(date +%s%N) - began) / 1000000 ))
echo "second start ended with $status after $took ms"
[ "$status" = 0 ] || fail "the second start ended with $status"
[ "$took" -le 2000 ] || fail "the second start took $took ms"
kill -0 "$first" 2>/dev/null || fail "the first program ended"
dialog_back() { [ "$(wm_state "$dialer")" = Normal ]; }
wait_for 5 dialog_back || fail "the running program's dialog did not come back"
[ "$(grep -c 'Client started' "$work/prog/dat/log.txt")" = 1 ] || fail "a second program started"

# --- Without a tray: the main window minimises to the taskbar ------------------------------------
xdotool windowactivate --sync "$dialer" key --clearmodifiers Escape
main=$(window "Nirvo") || fail "Escape in the dialog did not bring the main window"
case "$(xprop -id "$main" _NET_WM_STATE)" in
  *SKIP_TASKBAR*) fail "without a tray the main window has no taskbar button" ;;
esac
xdotool windowminimize --sync "$main"
sleep 0.5
[ "$(wm_state "$main")" = Iconic ] || fail "without a tray the minimised main window is $(wm_state "$main"), not iconic"

# --- A tray comes up late: the icon docks, and minimising hides into the tray ----------------------
trayer --edge top --align right --widthtype pixel --width 120 --height 24 >"$work/tray.log" 2>&1 & tray=$!; pids+=($tray)
# Docked: the program's icon window sits inside the tray's panel window.
docked() {
  local panel
  panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -n1)
  [ -n "$panel" ] && xwininfo -tree -id "$panel" | grep -q '("nirvo" "Nirvo")'
}
wait_for 10 docked || fail "the tray that came up late did not get the icon"
xdotool windowactivate --sync "$main"
# A function, so that each try asks again (an argument of wait_for would be read once, before it).
shown() { [ "$(map_state "$main")" = IsViewable ]; }
wait_for 5 shown || fail "the main window did not come back"
xdotool windowminimize --sync "$main"
hidden() { [ "$(map_state "$main")" = IsUnMapped ] && [ "$(wm_state "$main")" != Iconic ]; }
wait_for 5 hidden || fail "minimised with a tray, the main window is $(map_state "$main") ($(wm_state "$main")): a window left on screen"
sleep 0.5
hidden || fail "the hidden main window came back by itself as $(map_state "$main"): a black window nobody paints"

# --- The tray ends: the window hidden in it comes back --------------------------------------------
kill "$tray"
wait "$tray" 2>/dev/null || true
wait_for 5 shown ||
  fail "the tray ended and the main window hidden in it stayed $(map_state "$main"): nothing of the program can be reached"
kill "$first"
wait "$first" 2>/dev/null || true

# --- The record port taken by another program: the box, and the start ends ---------------------
rm -rf "$XDG_RUNTIME_DIR/nirvo"
holder='import socket,time
s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 2711)); s.listen(); print("held", flush=True); time.sleep(30)'
if [ ${#isolate[@]} -gt 0 ]; then
  # The holder listens before the program starts (port 2711 is 0A97 in /proc/net/tcp).
  (cd "$work/prog" && exec unshare -rn sh -c 'ip link set lo up && { timeout 30 python3 -c "$0" &
    until grep -q ":0A97 00000000:0000 0A" /proc/net/tcp; do sleep 0.1; done; exec ./nirvo; }' "$holder") >"$work/taken.log" 2>&1 & taken=$!
else
  python3 -c "$holder" & pids+=($!)
  until grep -q ":0A97 00000000:0000 0A" /proc/net/tcp; do sleep 0.1; done
  (cd "$work/prog" && exec ./nirvo) >"$work/taken.log" 2>&1 & taken=$!
fi
pids+=($taken)
box=$(window "Socket Error") || fail "no \"Socket Error\" box when port 2711 is taken"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
status=0
wait "$taken" || status=$?
[ "$status" = 1 ] || fail "with port 2711 taken the start ended with $status, not 1"
echo "PASS"
