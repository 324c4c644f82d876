# Sourced by the checks that need a real X display: starts Xvfb on a free display in a temporary
# folder `$work` (with a private runtime folder), exports DISPLAY and registers the clean-up. The
# caller may add to `cleanup_extra` (a command run before Xvfb is ended).
work=$(mktemp -d)
xvfb_pid=""
cleanup_extra=":"
cleanup() {
  eval "$cleanup_extra" || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
# -noreset: by default the server resets when its last client leaves, and refuses connections
# meanwhile; the readiness probe below is such a client, and the program would connect right then.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
until xdpyinfo >/dev/null 2>&1; do sleep 0.1; done
