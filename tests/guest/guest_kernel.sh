#!/usr/bin/env bash
# Prints the folder of the guest's kernel: Debian's amd64 kernel, fetched once into the cache
# (never installed on this machine) and unpacked there: `vmlinux`, the uncompressed kernel
# that QEMU boots directly; `lib/modules/<version>`, its modules with their index; `version`.
# Without a network it takes the newest kernel the cache already holds. Exit status 77, with
# the reason on standard error, when there is none to be had.
set -euo pipefail

cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarvex
skip() {
    echo "guest kernel: $*" >&2
    exit 77
}

newest_cached() {
    find "$cache" -maxdepth 2 -path "$cache/kernel-*/complete" -printf '%h\n' 2>/dev/null |
        sort -V | tail -n 1
}

# The package the meta-package stands for, named after the kernel's release.
package=$(apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1)
if [ -z "$package" ]; then
    folder=$(newest_cached)
    [ -n "$folder" ] || skip "apt knows no linux-image-amd64 and the cache holds no kernel"
    echo "$folder"
    exit 0
fi
release=${package#linux-image-}
folder=$cache/kernel-$release
if [ -e "$folder/complete" ]; then
    echo "$folder"
    exit 0
fi

work=$(mktemp -d "$cache/kernel-fetch.XXXXXX" 2>/dev/null) || {
    mkdir -p "$cache"
    work=$(mktemp -d "$cache/kernel-fetch.XXXXXX")
}
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && apt-get download -q "$package" >download.log 2>&1); then
    folder=$(newest_cached)
    [ -n "$folder" ] || skip "cannot download $package: $(tail -n 1 "$work/download.log")"
    echo "$folder"
    exit 0
fi
dpkg-deb -x "$work"/"$package"_*.deb "$work/package"
vmlinuz=$work/package/boot/vmlinuz-$release
# The bzImage carries the kernel as an xz stream after its set-up code.
offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | head -n 1 | cut -d: -f1)
[ -n "$offset" ] || skip "$vmlinuz holds no xz-compressed kernel"
# Taken out whole first: xz stops reading at the stream's end, before the padding after it.
tail -c +$((offset + 1)) "$vmlinuz" >"$work/payload.xz"
xz -dc --single-stream "$work/payload.xz" >"$work/vmlinux"
depmod -b "$work/package" "$release"

mkdir -p "$work/kernel/lib"
mv "$work/vmlinux" "$work/kernel/"
mv "$work/package/lib/modules" "$work/kernel/lib/"
echo "$release" >"$work/kernel/version"
touch "$work/kernel/complete"
rm -rf "$folder"
mv "$work/kernel" "$folder"
echo "$folder"
