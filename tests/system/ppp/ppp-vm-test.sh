#!/usr/bin/env bash
# The dial-up link for real: boots Debian's own kernel (which has PPP, unlike many build
# machines' kernels) in a small virtual machine without any network device, and runs there the
# telephone-line tests over the real pppd, the modem simulator answering with a second real
# pppd, and the development server behind that pppd's link (guest.sh says how).
#
#   ppp-vm-test.sh <system_ppp_tests binary> <work folder> [test arguments...]
#
# The kernel package is the one Debian's linux-image-amd64 depends on, fetched with apt-get
# download, unpacked (never installed) and kept with a small initramfs of busybox-static under
# ${NIRVO_VM_CACHE:-${XDG_CACHE_HOME:-~/.cache}/nirvo-vm}/<kernel>. Exit status 77 (skipped) only
# when qemu, busybox-static or the kernel package cannot be had.
set -euo pipefail
# Read whole before it runs: a script edited while a run waits for the machine stays as it was.
main() {
    here=$(cd "$(dirname "$0")" && pwd)
    source_dir=$(cd "$here/../../.." && pwd)
    tests=$(realpath "$1")
    work=$2
    shift 2

    skip() {
        echo "SKIPPED: $*"
        exit 77
    }
    # The machine runs the tests as a normal user, who must be able to reach the build tree (a
    # clone inside a private folder such as one from mktemp -d is out of its reach).
    folder=$(dirname "$tests")
    while [ "$folder" != / ]; do
        [ "$(( $(stat -c %a "$folder" | sed 's/^.*\(.\)$/\1/') & 1 ))" -eq 1 ] ||
            skip "the machine's test user cannot reach $folder (no search permission for others)"
        folder=$(dirname "$folder")
    done

    qemu=$(command -v qemu-system-x86_64 || true)
    [ -n "$qemu" ] || skip "qemu-system-x86_64 is not installed (scripts/setup installs qemu-system-x86)"
    busybox=/bin/busybox
    if [ ! -x "$busybox" ] || ldd "$busybox" >/dev/null 2>&1; then
        skip "no static busybox for the machine's initramfs (scripts/setup installs busybox-static)"
    fi
    [ -x /usr/sbin/pppd ] || { echo "FAILED: /usr/sbin/pppd is missing (scripts/setup installs ppp)"; exit 1; }

    cache=${NIRVO_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nirvo-vm}
    mkdir -p "$cache"
    # Runs of several build trees share the cache: one prepares it at a time.
    exec 9>"$cache/lock"
    flock -w 600 9 || skip "the kernel cache $cache stayed locked for 10 minutes"

    # The kernel Debian's metapackage names now; without package lists, the newest one kept.
    package=$(apt-cache depends linux-image-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1 || true)
    deb=""
    if [ -n "$package" ]; then
        deb=$(ls -t "$cache"/"${package}"_*.deb 2>/dev/null | head -n 1 || true)
        if [ -z "$deb" ]; then
            echo "Fetching the kernel package $package into $cache"
            (cd "$cache" && apt-get download "$package" >/dev/null 2>&1) || true
            deb=$(ls -t "$cache"/"${package}"_*.deb 2>/dev/null | head -n 1 || true)
            if [ -n "$deb" ]; then
                # Debian moved on to a new kernel: the old one is not needed any more.
                for old in "$cache"/linux-image-*.deb; do
                    [ "$old" = "$deb" ] || rm -rf "$old" "$cache/$(basename "$old" .deb)"
                done
            fi
        fi
    fi
    if [ -z "$deb" ]; then
        deb=$(ls -t "$cache"/linux-image-*.deb 2>/dev/null | head -n 1 || true)
    fi
    [ -n "$deb" ] || skip "no kernel package: apt-get download of ${package:-the kernel of linux-image-amd64} failed and none is kept in $cache"
    kernel=$(basename "$deb" .deb)

    modules="virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache
    9pnet 9pnet_virtio 9p slhc ppp_generic ppp_async"
    key=$( (cat "$here/init"; echo "$modules"; sha256sum "$busybox") | sha256sum | cut -c1-16)
    kdir="$cache/$kernel"
    initramfs="$kdir/initramfs-$key.cpio.gz"
    if [ ! -s "$kdir/vmlinuz" ] || [ ! -s "$initramfs" ]; then
        echo "Building the machine's initramfs for $kernel"
        unpacked=$(mktemp -d "$cache/unpack.XXXXXX")
        root=$(mktemp -d "$cache/initramfs.XXXXXX")
        trap 'rm -rf "$unpacked" "$root"' EXIT
        dpkg -x "$deb" "$unpacked"
        mkdir -p "$kdir" "$root/bin" "$root/modules" "$root/proc" "$root/sys" "$root/dev"
        cp "$unpacked"/boot/vmlinuz-* "$kdir/vmlinuz.new" && mv "$kdir/vmlinuz.new" "$kdir/vmlinuz"
        for m in $modules; do
            found=$(find "$unpacked" -path '*/modules/*' -name "$m.ko*" | head -n 1)
            [ -n "$found" ] || { echo "FAILED: $kernel has no module $m"; exit 1; }
            case "$found" in
            *.ko.xz) xz -dc "$found" >"$root/modules/$m.ko" ;;
            *.ko.zst) zstd -qdc "$found" >"$root/modules/$m.ko" ;;
            *) cp "$found" "$root/modules/$m.ko" ;;
            esac
        done
        cp "$busybox" "$root/bin/busybox"
        cp "$here/init" "$root/init"
        chmod 755 "$root/init" "$root/bin/busybox"
        (cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null | gzip -1) >"$initramfs.new"
        mv "$initramfs.new" "$initramfs"
        rm -f "$kdir"/initramfs-*.cpio.gz.old
        for old in "$kdir"/initramfs-*.cpio.gz; do
            [ "$old" = "$initramfs" ] || rm -f "$old"
        done
        rm -rf "$unpacked" "$root"
        trap - EXIT
    fi
    flock -u 9

    # The run's folder, shared writable with the machine: what to run, and what came of it.
    rm -rf "$work"
    mkdir -p "$work"
    work=$(cd "$work" && pwd)
    {
        printf 'source_dir=%q\n' "$source_dir"
        printf 'tests=%q\n' "$tests"
        printf 'test_args=('
        [ $# -eq 0 ] || printf '%q ' "$@"
        printf ')\n'
    } >"$work/guest.env"
    printf '#!/bin/sh\nexec /bin/bash %q\n' "$here/guest.sh" >"$work/run"

    accel=tcg
    if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
        accel=kvm:tcg
    fi
    echo "Booting $kernel (accel $accel, 1 CPU, no network device)"
    status=0
    # One CPU, no network device at all; the machine powers itself off, and is killed if it does not
    # within the time the test is given.
    timeout -k 10 "${NIRVO_VM_TIMEOUT:-540}" "$qemu" \
        -machine "q35,accel=$accel" -cpu max -smp 1 -m 1280 \
        -nic none -nographic -monitor none -no-reboot \
        -kernel "$kdir/vmlinuz" -initrd "$initramfs" \
        -append "console=ttyS0 quiet loglevel=3 panic=-1 tsc=reliable" \
        -fsdev "local,id=host,path=/,readonly=on,security_model=none,multidevs=remap" \
        -device virtio-9p-pci,fsdev=host,mount_tag=host \
        -fsdev "local,id=out,path=$work,security_model=none" \
        -device virtio-9p-pci,fsdev=out,mount_tag=out </dev/null || status=$?
    if [ ! -s "$work/status" ]; then
        echo "FAILED: the machine ended without a result (qemu exit status $status)"
        exit 1
    fi
    result=$(cat "$work/status")
    echo "The machine's tests ended with status $result"
    exit "$result"
}
main "$@"
