#!/usr/bin/env bash
# Tarvex.exe is a 64-bit Windows program as Windows users meet it: the GUI subsystem (no
# console window), on the Qt and MinGW runtime DLLs the package ships, with the program's
# icon, its version and a manifest that asks for no rights (the program relaunches itself
# for them) and names the Windows versions it knows.
# usage: program_resources_test.sh <Tarvex.exe> <objdump> <windres> <version>
set -euo pipefail
exe=$1
objdump=$2
windres=$3
version=$4

fail() {
    echo "program resources test: $*" >&2
    exit 1
}

headers=$("$objdump" -p "$exe")
grep -q 'file format pei-x86-64' <<<"$headers" || fail "not an x86-64 PE file"
grep -qE '^Magic[[:space:]]+020b' <<<"$headers" || fail "not PE32+"
grep -qE '^Subsystem[[:space:]]+00000002' <<<"$headers" || fail "not the GUI subsystem"
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
for dll in Qt6Widgets.dll Qt6Gui.dll Qt6Core.dll libstdc++-6.dll; do
    grep -qix "$dll" <<<"$imports" || fail "$dll is not among the imports: $imports"
done

resources=$("$windres" -i "$exe" -O rc)
grep -q 'RT_GROUP_ICON' <<<"$resources" || fail "no icon"
[ "$(grep -c 'RT_ICON' <<<"$resources")" -ge 4 ] || fail "the icon lacks its sizes"
major=${version%%.*}
minor=${version#*.}
grep -qE "FILEVERSION $major, $minor, 0, 0" <<<"$resources" || fail "no file version $version"
grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resources" || fail "no product version"
grep -q 'VALUE "FileDescription", "Tarvex Configuration Utility"' <<<"$resources" ||
    fail "no description"
grep -q 'RT_MANIFEST' <<<"$resources" || fail "no manifest"
grep -q 'requestedExecutionLevel level=""asInvoker""' <<<"$resources" ||
    fail "the manifest asks for other rights than the user's"
grep -q '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' <<<"$resources" ||
    fail "the manifest does not name Windows 10"
echo "program resources test: PE32+ GUI program with icon, version $version and manifest"
