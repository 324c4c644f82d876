#!/usr/bin/env bash
# Installs the build into a temporary prefix (DESTDIR) and checks what an installation holds,
# then starts the installed program twice as a brand-new user and checks that it works in the
# user's own folders, seeds them once, never overwrites the user's files and writes nothing
# into the installation.
# Usage: tests/install/install-test.sh <build folder>
set -euo pipefail
build=$(cd "${1:?usage: install-test.sh <build folder>}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing (scripts/setup installs it)"; }
need desktop-file-validate
need appstreamcli

root=$work/root
prefix=$root/usr
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# --- What the installation holds --------------------------------------------------------
id=com.example.nirvo
expected=(
  bin/nirvo bin/vox2wav lib/nirvo/nirvo-audio.so lib/nirvo/nirvo-keyring.so
  share/nirvo/dat/Nirvo.ini share/nirvo/dat/rings/Chime.wav share/nirvo/dat/help/index.html
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml
  share/nirvo/autostart/$id.desktop
  share/icons/hicolor/scalable/apps/$id.svg
  share/icons/hicolor/scalable/status/$id-tray-offline.svg
  share/icons/hicolor/scalable/status/$id-tray-online.svg
  share/icons/hicolor/scalable/status/$id-tray-newmsg.svg
  share/man/man1/nirvo.1.gz share/man/man1/vox2wav.1.gz
  share/doc/nirvo/copyright share/doc/nirvo/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=(share/icons/hicolor/${size}x${size}/apps/$id.png)
done
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "the installation lacks $f"
done
[ -x "$prefix/bin/nirvo" ] && [ -x "$prefix/bin/vox2wav" ] || fail "programs are not executable"
# The privileged pppd peer goes where pppd reads peers from, whatever the prefix.
grep -qx noauth "$root/etc/ppp/peers/nirvo" || fail "the pppd peer /etc/ppp/peers/nirvo is missing"
[ "$(stat -c %a "$root/etc/ppp/peers/nirvo")" = 644 ] || fail "the pppd peer is not mode 644"
for size in 16 48 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
  # The picture's width and height, big-endian, in the IHDR chunk that follows the signature.
  [ "$(od -An -j16 -N8 -tu1 "$png" | awk '{print $3*256+$4, $7*256+$8}')" = "$size $size" ] ||
    fail "the ${size}px icon is not ${size}x${size}"
done
# Nothing outside the places above: no build-tree leftovers, no dat/ beside the program.
[ ! -e "$prefix/bin/dat" ] || fail "dat/ installed beside the program"
for elf in bin/nirvo bin/vox2wav lib/nirvo/nirvo-audio.so lib/nirvo/nirvo-keyring.so; do
  if readelf -d "$prefix/$elf" | grep -qE 'RPATH|RUNPATH'; then fail "$elf keeps a library path"; fi
  if ldd "$prefix/$elf" | grep -q 'not found'; then fail "$elf needs a library that is not found"; fi
done

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
desktop-file-validate "$prefix/share/nirvo/autostart/$id.desktop" || fail "autostart entry"
grep -qx 'StartupNotify=true' "$prefix/share/applications/$id.desktop" || fail "StartupNotify"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 ||
  { cat "$work/as.log" >&2; fail "AppStream metainfo"; }
for page in nirvo vox2wav; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "manual page $page: $warnings"
done
"$prefix/bin/vox2wav" --help | grep -q 'VOX' || fail "the installed vox2wav does not run"

# --- The installed program, started by a new user ---------------------------------------
# Fresh home with no XDG_* set, so the defaults (~/.local/share, ~/.config) are what is used.
home=$work/home
runtime=$work/runtime
mkdir -p "$home" "$work/elsewhere"
mkdir -m 700 "$runtime"
# The first start looks for a modem on COM2..COM16; point those ports at /dev/null so the test
# never writes to a real serial device of the machine it runs on.
mkdir -p "$home/.config/nirvo/dosdevices"
for n in $(seq 2 16); do ln -s /dev/null "$home/.config/nirvo/dosdevices/com$n"; done

snapshot() { (cd "$1" && find . -printf '%p %y %s %T@ %m\n' | LC_ALL=C sort); }
snapshot "$root" >"$work/prefix.before"

# The program listens on the service's fixed ports; another program on this machine (a running
# Nirvo, say) may hold them. Each start gets a network namespace of its own with only loopback
# when the kernel lets a normal user make one.
isolate=()
if unshare -rn true 2>/dev/null && command -v ip >/dev/null; then
  isolate=(unshare -rn sh -c 'ip link set lo up && exec "$@"' isolated)
fi

start() {
  (cd "$work/elsewhere" &&
    "${isolate[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
      NIRVO_QUIT_AFTER_START=1 timeout 60 "$prefix/bin/nirvo") >"$work/run.log" 2>&1 ||
    { cat "$work/run.log" >&2; fail "the installed program did not start and paint its first window"; }
}

data=$home/.local/share/nirvo
start
[ -f "$data/dat/Nirvo.ini" ] || fail "dat/ was not seeded in ~/.local/share/nirvo"
for f in $(cd "$prefix/share/nirvo/dat" && find . -type f); do
  cmp -s "$prefix/share/nirvo/dat/$f" "$data/dat/$f" || fail "seeded $f differs from the installed copy"
done
grep -q 'Client started\.' "$data/dat/log.txt" || fail "no activity log in ~/.local/share/nirvo/dat"
for d in "calls/inbox" "calls/deleted items" phonebook; do
  [ -d "$data/dat/$d" ] || fail "dat/$d was not made"
done
[ -s "$home/.config/nirvo/registry.reg" ] || fail "no settings in ~/.config/nirvo"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the program wrote into the folder it was started from"
snapshot "$root" >"$work/prefix.after1"
diff "$work/prefix.before" "$work/prefix.after1" >&2 || fail "the program changed the installation"

# The user's own changes, and a message filed, survive the next start untouched.
printf '[Server IP]\r\nIP1=10\r\n' >>"$data/dat/Nirvo.ini"
printf 'my ring' >"$data/dat/rings/Chime.wav"
printf 'message' >"$data/dat/calls/inbox/00000001.cxn"
rm "$data/dat/help/index.html"
# The activity logs are the program's own: each start begins log.txt and keeps the last as log.old.txt.
sums() { (cd "$data" && find . -type f ! -path ./dat/log.txt ! -path ./dat/log.old.txt -exec sha256sum {} + | LC_ALL=C sort -k2); }
sums >"$work/user.before"
cp "$home/.config/nirvo/registry.reg" "$work/registry.before"
start
cmp -s "$work/registry.before" "$home/.config/nirvo/registry.reg" ||
  fail "the second start changed the settings"
sed -i '\#\./dat/help/index\.html$#d' "$work/user.before"
sums | grep -v ' \./dat/help/index\.html$' >"$work/user.after" || true
diff "$work/user.before" "$work/user.after" >&2 || fail "the second start changed the user's files"
cmp -s "$prefix/share/nirvo/dat/help/index.html" "$data/dat/help/index.html" ||
  fail "a shipped file the user lacked was not put back"
grep -q 'Client started\.' "$data/dat/log.txt" || fail "no activity log on the second start"
grep -q 'Client started\.' "$data/dat/log.old.txt" || fail "the first start's log was not kept as log.old.txt"
snapshot "$root" >"$work/prefix.after2"
diff "$work/prefix.before" "$work/prefix.after2" >&2 || fail "the second start changed the installation"
echo "install test passed: $(cd "$root" && find . -type f | wc -l) files installed"
