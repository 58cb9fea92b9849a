#!/usr/bin/env bash
# Runs the package's postinst and postrm with a stand-in udevadm that records its calls and
# lists one plugged-in Tarvex (04b4:6148 at /sys/devices/fake/1-1): where udev runs they have
# it apply the rules to that device and what is below it, and to nothing else; without udev,
# without udevadm, or when udevadm fails, they do nothing or nothing more, and succeed.
# Whether udev runs is seen from its control socket, which each case gets or not in a /run
# of its own (a mount namespace).
# usage: maintscript_test.sh <postinst> <postrm>
set -euo pipefail
postinst=$1 postrm=$2

unshare --mount --map-root-user true 2>/dev/null || {
    echo "maintscript test: no mount namespace here"
    exit 77
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/none"
cat >"$work/bin/udevadm" <<'FAKE'
#!/bin/sh
echo "$*" >>"$UDEVADM_LOG"
[ -z "$UDEVADM_FAILS" ] || exit 1
case "$*" in
*--dry-run*idProduct=6148*) echo /sys/devices/fake/1-1 ;;
esac
FAKE
chmod +x "$work/bin/udevadm"

listing="trigger --dry-run --verbose --subsystem-match=usb --attr-match=idVendor=04b4 --attr-match=idProduct="
applied="${listing}6148;trigger --action=change --parent-match=/sys/devices/fake/1-1;${listing}6149"
failed="${listing}6148;${listing}6149"

# script | argument | udev runs | PATH | udevadm fails | expected calls, one after another
cases=(
    "$postinst|configure|yes|$work/bin||$applied"
    "$postrm|remove|yes|$work/bin||$applied"
    "$postinst|configure|no|$work/bin||"
    "$postinst|configure|yes|$work/none||"
    "$postinst|configure|yes|$work/bin|yes|$failed"
    "$postinst|abort-upgrade|yes|$work/bin||"
    "$postrm|upgrade|yes|$work/bin||"
    "$postrm|purge|yes|$work/bin||"
)
failures=0
for case in "${cases[@]}"; do
    IFS='|' read -r script argument udev path fails expected <<<"$case"
    log=$work/log
    : >"$log"
    status=0
    # shellcheck disable=SC2016 # expanded by the shell in the new namespace
    UDEVADM_LOG=$log UDEVADM_FAILS=$fails unshare --mount --map-root-user sh -c '
        mount -t tmpfs tmpfs /run
        if [ "$1" = yes ]; then
            mkdir /run/udev
            python3 -c "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])" /run/udev/control
        fi
        PATH=$2 exec /bin/sh "$3" "$4"' udev "$udev" "$path" "$script" "$argument" || status=$?
    calls=$(paste -sd";" "$log")
    if [ "$status" -ne 0 ] || [ "$calls" != "$expected" ]; then
        echo "$(basename "$script") $argument (udev runs: $udev, PATH $path, udevadm fails: ${fails:-no}):" \
            "status $status, calls:" >&2
        echo "${calls:-(none)}" | tr ';' '\n' >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "maintscript test: udev applies the rules to the Tarvex plugged in only where it runs"
