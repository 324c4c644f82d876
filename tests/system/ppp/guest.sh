#!/bin/bash
# Runs as root inside the test machine (ppp-vm-test.sh boots it), on the host's root mounted
# read-only: makes the few writable places a system needs, installs Nirvo's peer and the
# provider's answering peer in a copy of /etc/ppp, makes the network namespace "far" for the
# provider's side, and runs the tests as a normal user in the groups dip and dialout. The
# result goes to /mnt/status; the machine then powers off.
set -u
. /mnt/guest.env
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

finish() {
    echo "$1" >/mnt/status
    sync
    poweroff -f 2>/dev/null
    sleep 10
}
trap 'finish 70' EXIT

# Everything writable lives on /run: /tmp stays the host's (read-only), since the build tree may
# be there.
mount -t tmpfs -o mode=755 run /run
mkdir -p /run/lock /run/user /run/netns /run/tmp
chmod 1777 /run/lock /run/tmp
mount -t tmpfs -o mode=1777 shm /dev/shm 2>/dev/null || true
mkdir -p /dev/pts
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
[ -e /dev/ptmx ] || ln -s pts/ptmx /dev/ptmx

# pppd's configuration as Debian ships it, plus Nirvo's own peer as its package installs it, and
# the provider's side: a peer that asks the caller for PAP and gives it its address.
cp -a /etc/ppp /run/etc-ppp
mount -t tmpfs -o mode=755 ppp /etc/ppp
cp -a /run/etc-ppp/. /etc/ppp/
install -m 644 -o root -g root "$source_dir/dist/ppp/nirvo" /etc/ppp/peers/nirvo
cat >/etc/ppp/peers/nirvo-far <<'PEER'
# The provider's modem line in the test machine: answers on its standard input, asks the caller
# for PAP, and gives it a link-local address (pppd refuses loopback addresses).
nodetach
require-pap
name nirvo-isp
169.254.77.1:169.254.77.2
local
PEER
chmod 644 /etc/ppp/peers/nirvo-far
printf '"kiki@isp" nirvo-isp "pw1234" 169.254.77.2\n' >/etc/ppp/pap-secrets
chmod 600 /etc/ppp/pap-secrets

ip link set lo up
ip netns add far
ip -n far link set lo up
# The provider's server listens on its end of the link before the link exists.
ip netns exec far sysctl -q -w net.ipv4.ip_nonlocal_bind=1

if [ ! -c /dev/ppp ]; then
    echo "guest: no /dev/ppp"
    trap - EXIT
    finish 71
fi

# A normal user in the groups a dial-up user needs. It may enter the namespace "far" (to start the
# provider's side there) and nothing more.
user=4242
home=/run/home
mkdir -p "$home" "/run/user/$user"
chown "$user:$user" "$home" "/run/user/$user"
chmod 700 "/run/user/$user"
cd "$home"
status=0
timeout -k 5 "${NIRVO_GUEST_TIMEOUT:-420}" \
    setpriv --reuid="$user" --regid="$user" --groups=dip,dialout \
    --inh-caps=+sys_admin --ambient-caps=+sys_admin \
    env -i PATH="$PATH" HOME="$home" TMPDIR=/run/tmp XDG_RUNTIME_DIR="/run/user/$user" \
    QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
    "$tests" "${test_args[@]}" || status=$?
echo "guest: tests ended with status $status"
ip link show | grep -q 'ppp[0-9]' && echo "guest: a ppp interface was left behind"
trap - EXIT
finish "$status"
