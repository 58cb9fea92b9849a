#!/usr/bin/env bash
# Packages the build with CPack and checks the .deb: its name and dependencies, the files
# it holds, and those files unpacked into a scratch root, where a configuration file's MIME
# type and the program that opens it are looked up as a desktop does.
# usage: deb_test.sh <build folder> <source folder>
set -euo pipefail
build=$1 source=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "deb test: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/out/*.deb)
{ [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]; } || fail "not one package: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = tarvex ] || fail "package name $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libhidapi-hidraw0; do
    grep -qw "$needed" <<<"$depends" || fail "no dependency on $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = bash-completion ] ||
    fail "recommends '$(dpkg-deb -f "$deb" Recommends)', not bash-completion"

expected=$(printf '%s\n' ./usr/bin/Tarvex ./usr/bin/tarvexctl ./usr/lib/tarvex/Tarvexrestart64 \
    ./usr/lib/tarvex/libTarvex.so ./usr/lib/udev/rules.d/70-tarvex.rules \
    ./usr/share/applications/example.tarvex.Tarvex.desktop \
    ./usr/share/mime/packages/example.tarvex.Tarvex.xml \
    ./usr/share/metainfo/example.tarvex.Tarvex.metainfo.xml \
    ./usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/tarvex.png \
    ./usr/share/icons/hicolor/scalable/apps/tarvex.svg \
    ./usr/share/man/man1/{Tarvex,tarvexctl}.1.gz \
    ./usr/share/doc/tarvex/{copyright,changelog.gz} \
    ./usr/share/bash-completion/completions/tarvexctl \
    ./usr/share/tarvex/tarvexctl-configuration.schema.json | sort)
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$listed" = "$expected" ] || fail "package files differ: $(diff <(echo "$expected") <(echo "$listed"))"

dpkg-deb -x "$deb" "$work/root"
cmp "$work/root/usr/lib/udev/rules.d/70-tarvex.rules" "$source/packaging/70-tarvex.rules" ||
    fail "the packaged udev rule is not ours"
readelf -d "$work/root/usr/bin/Tarvex" | grep -qE '\((RPATH|RUNPATH)\)' &&
    fail "the program has a library search path"
[ -x "$work/root/usr/lib/tarvex/Tarvexrestart64" ] || fail "the restart tool is not executable"
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
    cmp "$work/control/$script" "$build/packaging/debian/$script" ||
        fail "the package's $script is not ours"
done

# The caches a desktop reads are made on the target by Debian's triggers, not by the package:
# shared-mime-info's and desktop-file-utils' take an interest in the folders our files are in.
for trigger in "shared-mime-info /usr/share/mime/packages" \
    "desktop-file-utils /usr/share/applications"; do
    dpkg-query --control-show "${trigger% *}" triggers 2>/dev/null |
        grep -qx "interest-noawait ${trigger#* }" ||
        fail "${trigger% *} has no trigger on ${trigger#* }: the package would need to update its cache"
done
# Made here as those triggers make them, in the scratch root alone: a .tvx, named in either
# letter case, is a Tarvex configuration, and the desktop entry is the program that opens it.
share=$work/root/usr/share
update-mime-database "$share/mime" >"$work/mime.log" 2>&1 || fail "update-mime-database: $(cat "$work/mime.log")"
update-desktop-database "$share/applications" >"$work/desktop.log" 2>&1 ||
    fail "update-desktop-database: $(cat "$work/desktop.log")"
mkdir "$work/home"
head -c 512 /dev/zero >"$work/home/pedal.tvx"
cp "$work/home/pedal.tvx" "$work/home/Config.TVX"
# xdg-mime's generic mode, in no desktop session, reads nothing but these folders.
xdg() {
    env -i PATH="$PATH" HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_DATA_DIRS="$share" \
        XDG_CONFIG_HOME="$work/home/config" XDG_CONFIG_DIRS="$work/home/config" xdg-mime "$@"
}
type=application/x-tarvex-configuration
for file in pedal.tvx Config.TVX; do
    found=$(xdg query filetype "$work/home/$file") || fail "xdg-mime found no type for $file"
    [ "$found" = "$type" ] || fail "$file is $found, not $type"
done
found=$(xdg query default "$type") || fail "xdg-mime found no program for $type"
[ "$found" = example.tarvex.Tarvex.desktop ] || fail "$type opens with '$found', not the desktop entry"
grep -qx 'Exec=Tarvex %f' "$share/applications/example.tarvex.Tarvex.desktop" ||
    fail "the desktop entry does not pass the file to the program"
echo "deb test: $(basename "$deb") holds the program, its library, tool, rule, entry, MIME type,
    metadata, icons, manual pages, copyright, changelog and maintainer scripts; a .tvx opens
    with the program"
