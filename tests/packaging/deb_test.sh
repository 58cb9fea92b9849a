#!/usr/bin/env bash
# Packages the build with CPack and checks the .deb: its name and dependencies, the files
# it holds, and those files unpacked into a scratch root.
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
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package: ${debs[*]}"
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
echo "deb test: $(basename "$deb") holds the program, its library, tool, rule, entry, metadata,
    icons, manual pages, copyright, changelog and maintainer scripts"
