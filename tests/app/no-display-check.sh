#!/usr/bin/env bash
# Started where there is no desktop session, the program says so in one line and ends with 1,
# rather than aborting with the toolkit's plugin message.
# Usage: tests/app/no-display-check.sh <nirvo executable>
set -uo pipefail
exe=${1:?usage: no-display-check.sh <nirvo>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() { # check <what> <env assignments...>
  local what=$1 status=0; shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" XDG_RUNTIME_DIR="$work" "$@" \
    timeout 30 "$exe" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" != 1 ]; then
    echo "FAIL: $what: ended with $status, not 1"; cat "$work/err"; exit 1
  fi
  if [ "$(wc -l <"$work/err")" != 1 ] || ! grep -q '^nirvo: a desktop session is needed' "$work/err"; then
    echo "FAIL: $what: not the one line expected:"; cat "$work/err"; exit 1
  fi
  echo "$what: $(cat "$work/err")"
}
check "no display set"
check "a display that is not there" DISPLAY=:97
echo PASS
