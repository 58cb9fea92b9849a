#!/bin/busybox sh
# shellcheck shell=dash # busybox's sh is an ash
# The guest's first process: loads what mounting the root takes, mounts this machine's root
# read-only with a memory-backed layer over it, and hands over to the boot script in it.
/bin/busybox mkdir -p /proc /sys /dev /lower /layer /root
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t sysfs sysfs /sys
/bin/busybox mount -t devtmpfs devtmpfs /dev
for module in $(/bin/busybox cat /modules); do
    /bin/busybox insmod "/$module.ko" || echo "guest: cannot load $module"
done
fail() {
    echo "guest: $*"
    /bin/busybox echo b >/proc/sysrq-trigger
}
/bin/busybox mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=512000 hostroot /lower ||
    fail "cannot mount the shared root"
/bin/busybox mount -t tmpfs -o mode=0755 layer /layer
/bin/busybox mkdir -p /layer/upper /layer/work
/bin/busybox mount -t overlay -o lowerdir=/lower,upperdir=/layer/upper,workdir=/layer/work \
    root /root || fail "cannot layer the shared root"
/bin/busybox mount --move /dev /root/dev
/bin/busybox mount --move /proc /root/proc
/bin/busybox mount --move /sys /root/sys
exec /bin/busybox switch_root /root /bin/sh "$(/bin/busybox cat /boot-script)"
