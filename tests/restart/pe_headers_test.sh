#!/usr/bin/env bash
# The Windows restart tool is a self-contained 64-bit console program: PE32+ for x86-64,
# console subsystem, and no MinGW runtime DLL among its imports.
# usage: pe_headers_test.sh <Tarvexrestart64.exe> <objdump for it>
set -euo pipefail
exe=$1
objdump=$2

fail() {
    echo "PE header test: $*" >&2
    exit 1
}

# number <offset> <size>: the little-endian unsigned number at offset.
number() {
    od -An -tu"$2" -j"$1" -N"$2" --endian=little "$exe" | tr -d ' '
}

[ "$(head -c 2 "$exe")" = "MZ" ] || fail "no MZ header"
pe=$(number 60 4)
[ "$(od -An -tx1 -j"$pe" -N4 "$exe" | tr -d ' ')" = "50450000" ] || fail "no PE signature"
machine=$(number $((pe + 4)) 2)
[ "$machine" -eq $((0x8664)) ] || fail "machine $(printf %x "$machine"), not 8664"
optional=$((pe + 24))
magic=$(number "$optional" 2)
[ "$magic" -eq $((0x20b)) ] || fail "optional header magic $(printf %x "$magic"), not 20b"
subsystem=$(number $((optional + 68)) 2)
[ "$subsystem" -eq 3 ] || fail "subsystem $subsystem, not 3 (console)"

imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
grep -qix 'setupapi.dll' <<<"$imports" || fail "SetupAPI is not among the imports: $imports"
runtime=$(grep -iE '^(libstdc\+\+|libgcc|libwinpthread|libssp|libatomic)' <<<"$imports" || true)
[ -z "$runtime" ] || fail "imports MinGW runtime DLLs: $runtime"
echo "PE header test: PE32+ x86-64 console program importing only: $(tr '\n' ' ' <<<"$imports")"
