#!/usr/bin/env bash
# Runs `nirvo --list` as a user would from a terminal without any display: a copy of the program
# in a program folder of its own (dat/Nirvo.ini beside it) with two messages, one of them marked
# as holding no speech. Usage: list-without-display.sh <nirvo>
set -euo pipefail
nirvo=${1:?usage: list-without-display.sh <nirvo>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$nirvo" "$work/nirvo"
mkdir -p "$work/dat/calls/inbox" "$work/dat/phonebook"
: >"$work/dat/Nirvo.ini"
python3 - "$work/dat/calls/inbox" <<'PY'
import struct, sys, os
inbox = sys.argv[1]
def phone(full):
    # AreaCode, Prefix, LocalNumber, FullNumber as counted strings of 3, 3, 7 and 16 characters.
    def counted(text, size):
        return bytes([len(text)]) + text.encode() + bytes(size - len(text))
    return counted("", 3) + counted("", 3) + counted("", 7) + counted(full, 16)
for number, full, days, ext, seconds in [(3, "0312345678", 46083.5, ".cxn", 4),
                                         (5, "0298765432", 46084.25, ".cxo", 61)]:
    stem = os.path.join(inbox, "%08d" % number)
    with open(stem + ext, "wb") as f:
        f.write(struct.pack("<i", number) + phone(full) + struct.pack("<d", days))
    with open(stem + ".wav", "wb") as f:
        f.truncate(44 + seconds * 12000)
with open(os.path.join(inbox, "00000005.nospeech"), "w") as f:
    f.write("fax\n")
PY

out=$(cd / && env -i PATH="$PATH" HOME="$work" "$work/nirvo" --list 2>"$work/err") ||
  { cat "$work/err" >&2; fail "nirvo --list failed without a display"; }
expected=$(printf '%s\n' \
  "number	date	caller	name	seconds	unread	speech	heard" \
  "3	2026-03-02T12:00:00	0312345678		4	yes	yes	" \
  "5	2026-03-03T06:00:00	0298765432		61	no	no	fax")
[ "$out" = "$expected" ] || { printf 'got:\n%s\nexpected:\n%s\n' "$out" "$expected" >&2; fail "the list"; }
[ ! -s "$work/err" ] || { cat "$work/err" >&2; fail "nirvo --list wrote errors"; }
# Nothing written into the program folder: the list only reads.
[ -z "$(find "$work/dat" -newer "$work/dat/Nirvo.ini" -type f ! -path '*/inbox/*')" ] ||
  fail "nirvo --list wrote files"
echo "nirvo --list works without a display"
