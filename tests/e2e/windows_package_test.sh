#!/usr/bin/env bash
# The Windows packages as a user meets them, in a fresh Wine prefix with nothing else in it:
# the zip unpacked and run without a vendor library, then on the simulated Tarvex.dll put in
# place of the real one, without a device and with one (read, write, save, exit through the
# windows), and the installer run silently, then its uninstaller. Runs on an X server (DISPLAY) and types with xdotool.
# usage: windows_package_test.sh <CPackConfig.cmake> <simulated Tarvex.dll> <version>
set -euo pipefail
cpack_config=$1
simulator=$2
version=$3

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
pid=
cleanup() {
    wineserver -k 2>/dev/null || true
    # Wine's processes may still be leaving the prefix.
    for _ in $(seq 50); do
        rm -rf "$work" 2>/dev/null && break
        sleep 0.1
    done
}
trap cleanup EXIT
. "$(dirname "$0")/driver.sh"

# The program may relaunch itself with administrator rights: then the copy it started is
# the program.
program_alive() {
    kill -0 "$pid" 2>/dev/null || pgrep -f 'Tarvex\.exe' >/dev/null
}

# ends: waits until every process of the prefix has ended, and with them its Wine server.
ends() {
    timeout 60 wineserver -w || fail "the program did not end"
}

mkdir -p "$WINEPREFIX"
"$(dirname "$0")/../wine_prefix.sh" wine

cpack --config "$cpack_config" -G "ZIP;NSIS" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
name=tarvex-$version-win64
zip=$work/packages/$name.zip
setup=$work/packages/$name-setup.exe
[ -f "$zip" ] || fail "no $name.zip"
[ -f "$setup" ] || fail "no $name-setup.exe"

# The zip holds one folder with everything the program needs on a clean Windows.
drive_c=$WINEPREFIX/drive_c
(cd "$drive_c" && cmake -E tar xf "$zip")
folder=$drive_c/$name
(cd "$folder" && find . -type f | sort) >"$work/files"
for file in Tarvex.exe Tarvex.dll Tarvexrestart64.exe tarvexctl.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll LICENSE.txt licenses/THIRD-PARTY.txt licenses/Qt/LGPL-3.txt; do
    grep -qx "./$file" "$work/files" || fail "the zip lacks $file"
done

# Without its vendor library the program names the missing file and ends without showing
# the main window; one in the current folder is not its own.
rm "$folder/Tarvex.dll"
mkdir "$drive_c/current"
cp "$simulator" "$folder"/lib*.dll "$drive_c/current/"
(cd "$drive_c/current" && exec wine "C:\\$name\\Tarvex.exe") &
pid=$!
dismiss "Tarvex" Return
ends
xdotool search --name "^Tarvex Configuration Utility\$" >/dev/null &&
    fail "the main window was shown without a vendor library"

# The simulated device in place of the real-device library, as a user may drop in another.
cp "$simulator" "$folder/Tarvex.dll"

# Without a device it says so and ends without showing the main window.
(cd "$folder" && TARVEX_SIM_DEVICES=none exec wine Tarvex.exe) &
pid=$!
dismiss "Tarvex" Return
ends
xdotool search --name "^Tarvex Configuration Utility\$" >/dev/null &&
    fail "the main window was shown without a device"

mkdir "$work/device"
device_memory "$work/device/6148.bin"
cp "$work/device/6148.bin" "$work/initial.bin"
(cd "$folder" && TARVEX_SIM_DIR=$(winepath -w "$work/device") TARVEX_SIM_LEVELS=10,20,30,40,50,60 \
    exec wine Tarvex.exe) &
pid=$!
wait_window "Tarvex Configuration Utility" >/dev/null
# The start-up relaunched the program with administrator rights, as Windows versions from 6
# on need; that copy runs.
pgrep -f 'Tarvex\.exe admin$' >/dev/null || fail "the program runs without its elevated copy"
press "Tarvex Configuration Utility" ctrl+r
dismiss "Tarvex" Return
press "Tarvex Configuration Utility" ctrl+w
dismiss "Tarvex" Return
press "Tarvex Configuration Utility" ctrl+s
save_as "$(winepath -w "$work/saved.tvx")"
wait_file "$work/saved.tvx"
press "Tarvex Configuration Utility" alt+f x
ends
check_read_write_save "$work/device/6148.bin" "$work/initial.bin" "$work/saved.tvx"

# The installer puts the same files in the folder it is given, with an uninstaller and a
# Start-menu shortcut; the uninstaller takes them away again.
wine "$setup" /S "/D=C:\\Tarvex"
ends
(cd "$drive_c/Tarvex" && find . -type f ! -name Uninstall.exe | sort) >"$work/installed"
diff "$work/files" "$work/installed" || fail "the installer installed other files than the zip holds"
cmp "$drive_c/Tarvex/Tarvex.exe" "$folder/Tarvex.exe" || fail "the installed program differs"
[ -f "$drive_c/Tarvex/Uninstall.exe" ] || fail "no uninstaller"
find "$drive_c" -path '*Start Menu*' -name 'Tarvex Configuration Utility.lnk' | grep -q . ||
    fail "no Start-menu shortcut"
wine "$drive_c/Tarvex/Uninstall.exe" /S
ends
[ ! -e "$drive_c/Tarvex/Tarvex.exe" ] || fail "the uninstaller left the program"
echo "windows package test: zip run without library and device, then read, write, save and exit; install and uninstall passed"
