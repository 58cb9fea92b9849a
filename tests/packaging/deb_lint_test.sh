#!/usr/bin/env bash
# Packages the build with CPack and has Debian's checkers judge what the .deb holds: lintian
# on the package, appstreamcli on its AppStream metadata with the desktop entry and icons it
# names, desktop-file-validate on the desktop entry. Any error or warning fails the test.
# usage: deb_lint_test.sh <build folder>
set -euo pipefail
build=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "deb lint test: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(echo "$work"/out/*.deb)
[ -f "$deb" ] || fail "not one package: $deb"

# lintian warns on stderr that it runs as root; its findings go to stdout.
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>/dev/null ||
    fail "lintian: $(cat "$work/lintian")"

dpkg-deb -x "$deb" "$work/root"
appstreamcli validate-tree --no-net "$work/root" >"$work/appstream" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream")"
entries=("$work"/root/usr/share/applications/*.desktop)
[ -f "${entries[0]}" ] || fail "no desktop entry"
# desktop-file-validate ends with status 0 on warnings: anything it says fails.
desktop-file-validate "${entries[@]}" >"$work/desktop" 2>&1 || true
[ ! -s "$work/desktop" ] || fail "desktop-file-validate: $(cat "$work/desktop")"
echo "deb lint test: lintian, appstreamcli and desktop-file-validate find nothing wrong"
