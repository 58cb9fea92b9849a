#!/bin/sh
# The guest's first process once its root is up: a machine of its own over this machine's
# files, with the fetched kernel's modules, its own /run, /tmp and loopback network. Runs the
# command the runner left in the shared results folder, keeps its exit status there, and
# stops the guest.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
# shellcheck disable=SC2013 # the kernel's command line is one line of words
for word in $(cat /proc/cmdline); do
    case $word in
    tarvex.results=*) results=${word#tarvex.results=} ;;
    tarvex.modules=*) modules=${word#tarvex.modules=} ;;
    esac
done
mount -t tmpfs -o mode=0755 run /run
mount -t tmpfs -o mode=1777 tmp /tmp
mkdir -p /dev/pts /dev/shm
mount -t devpts -o gid=5,mode=0620,ptmxmode=0666 devpts /dev/pts
mount -t tmpfs -o mode=1777 shm /dev/shm
ln -s /proc/self/fd /dev/fd
ln -s fd/0 /dev/stdin
ln -s fd/1 /dev/stdout
ln -s fd/2 /dev/stderr
mkdir -p "$results"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 results "$results"
# The runner waits for this, and boots again when it does not come.
: >"$results/booted"
release=$(uname -r)
mkdir -p "/lib/modules/$release"
mount --bind "$modules/$release" "/lib/modules/$release"
ip link set lo up
hostname tarvex-guest

cd "$results" && bash ./command >"$results/output" 2>&1
echo $? >"$results/status"
sync
umount "$results"
echo b >/proc/sysrq-trigger
