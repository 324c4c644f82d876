#!/usr/bin/env bash
# With a tray, the program has no taskbar button: shows every window of the program under a
# virtual display with a tray and checks, with xprop, that the main window and the connection
# dialog ask the window manager to leave them out of the taskbar. (Without a tray they keep their
# buttons: tests/shell/desktop.)
# Usage: tests/shell/taskbar/taskbar-check.sh <window gallery executable>
set -euo pipefail
gallery=$(realpath "${1:?usage: taskbar-check.sh <nirvo_screenshots>}")
for tool in Xvfb xdpyinfo xprop xdotool trayer; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)"; exit 1; }
done

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/xvfb.sh"
gallery_pid=""
tray_pid=""
cleanup_extra='[ -n "$gallery_pid" ] && kill "$gallery_pid" 2>/dev/null; [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null'
export XDG_RUNTIME_DIR=$work/runtime HOME=$work XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS

trayer --edge top --align right --widthtype pixel --width 100 --height 24 >"$work/tray.log" 2>&1 &
tray_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || true
  xdotool search --class trayer >/dev/null 2>&1 && break
  sleep 0.1
done

"$gallery" --stay "$work/shots" >"$work/gallery.log" 2>&1 &
gallery_pid=$!

status=0
for title in "Nirvo Internet Dialer" "Nirvo"; do
  ids=""
  for _ in $(seq 300); do
    ids=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null || true)
    [ -n "$ids" ] && break
    kill -0 "$gallery_pid" 2>/dev/null || { echo "FAIL: the window gallery ended"; cat "$work/gallery.log"; exit 1; }
    sleep 0.2
  done
  [ -n "$ids" ] || { echo "FAIL: no window \"$title\" was shown"; exit 1; }
  for id in $ids; do
    state=$(xprop -id "$id" _NET_WM_STATE)
    echo "\"$title\" ($id): $state"
    case "$state" in
      *_NET_WM_STATE_SKIP_TASKBAR*) ;;
      *) echo "FAIL: \"$title\" would have a taskbar button"; status=1 ;;
    esac
  done
done
exit $status
