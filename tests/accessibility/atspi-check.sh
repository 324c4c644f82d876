#!/usr/bin/env bash
# Accessibility check: shows every window of the program under a virtual display with the AT-SPI
# bus running and checks, over AT-SPI, that each window, field and button has a name.
# Usage: tests/accessibility/atspi-check.sh <window gallery executable>
# Exits 77 (ctest: skipped) only when the AT-SPI bus cannot be started on this machine.
set -euo pipefail
gallery=$(realpath "${1:?usage: atspi-check.sh <nirvo_screenshots>}")
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb xdpyinfo dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)"; exit 1; }
done
[ -x "$launcher" ] || { echo "FAIL: $launcher is missing (at-spi2-core; scripts/setup)"; exit 1; }
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  { echo "FAIL: python3-pyatspi is missing (scripts/setup installs it)"; exit 1; }

. "$here/../support/xvfb.sh"
export XDG_RUNTIME_DIR=$work/runtime HOME=$work XDG_CONFIG_HOME=$work/config

# Inside a private session bus: the accessibility bus, then the check. The bus launcher is ended
# by its PID when the check is done; the session bus goes with dbus-run-session.
dbus-run-session -- bash -c '
  "$1" --launch-immediately >/dev/null 2>&1 &
  launcher_pid=$!
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 && break
    sleep 0.2
  done
  if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress >/dev/null 2>&1; then
    kill "$launcher_pid" 2>/dev/null
    echo "SKIPPED: the AT-SPI bus cannot be started here"
    exit 77
  fi
  status=0
  /usr/bin/python3 "$2" "$3" || status=$?
  kill "$launcher_pid" 2>/dev/null
  wait "$launcher_pid" 2>/dev/null
  exit $status
' atspi "$launcher" "$here/atspi_check.py" "$gallery"
