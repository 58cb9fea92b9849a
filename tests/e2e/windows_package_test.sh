#!/usr/bin/env bash
# The Windows packages as a user meets them, in a fresh Wine prefix with nothing else in it:
# the zip unpacked, the program's help, version and usage error printed to the terminal,
# the program run without a vendor library, then on the simulated Tarvex.dll put in place of
# the real one, without a device, with a file and without a device (its elevated copy given
# the file), and with a device (read, write, save, exit through the windows); the installer,
# its license page and manifest, then installed through its pages into the default folder
# without the .tvx association, which starts the program at the end, and silently into a
# chosen one with it; the uninstall entry, the association's registry values and a .tvx
# opened through it, the Start-menu folder, the program started from its shortcut's target,
# and the uninstaller, by its pages and silently, after which nothing of ours is left. Runs on an X server (DISPLAY), types with xdotool and reads the pages' texts with
# window_texts.exe.
# usage: windows_package_test.sh <CPackConfig.cmake> <simulated Tarvex.dll> <version> <objdump>
#                                <window_texts.exe>
set -euo pipefail
cpack_config=$1
simulator=$2
version=$3
objdump=$4
window_texts=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
# No menu entries for the shortcuts the installer makes: Wine's menu builder is off, and
# the folders it would write to are the test's own, where the test looks for them.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export XDG_DATA_HOME=$work/xdg-data XDG_CONFIG_HOME=$work/xdg-config
unset WINEPATH
pid=
. "$(dirname "$0")/driver.sh"
trap end_wine_work EXIT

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
    styles/qwindowsvistastyle.dll LICENSE.txt licenses/THIRD-PARTY.txt licenses/Qt/LGPL-3.txt \
    tarvexctl-configuration.schema.json; do
    grep -qx "./$file" "$work/files" || fail "the zip lacks $file"
done
# Every binary comes without symbols or debug sections.
while IFS= read -r file; do
    sections=$("$objdump" -h "$folder/$file")
    grep -q ' \.debug' <<<"$sections" && fail "$file ships debug sections"
    "$objdump" -t "$folder/$file" | grep -q '^\[' && fail "$file ships its symbols"
done < <(grep -E '\.(exe|dll)$' "$work/files")
# Every text a Windows user may open is a .txt with Windows line ends, readable in Notepad.
while read -r file; do
    case $file in
    *.txt) ;;
    *) fail "the notice $file is not a .txt file" ;;
    esac
    [ "$(grep -c $'\r$' "$folder/$file")" -eq "$(wc -l <"$folder/$file")" ] ||
        fail "$file has lines without Windows line ends"
done < <(grep -E '^\./(licenses/|LICENSE)' "$work/files")
tr -d '\r' <"$folder/LICENSE.txt" | cmp -s - "$source_dir/LICENSE" ||
    fail "LICENSE.txt is not the project's license"

# tarvexctl's help names the JSON schema where the package put it.
schema=$(cd "$folder" && timeout 60 wine tarvexctl.exe show --help | tr -d '\r' |
    grep -o '[^ ]*tarvexctl-configuration\.schema\.json' | head -n 1)
{ [ -n "$schema" ] && [ -f "$(winepath -u "$schema")" ]; } ||
    fail "tarvexctl's help names the schema as \"$schema\", no file of the package"

# The installer's license page shows the project's license; its pages are drawn at the
# screen's resolution.
license_page=$(sed -n 's/.*MUI_PAGE_LICENSE "\(.*\)"/\1/p' "$work/packages/_CPack_Packages/win64/NSIS/project.nsi")
[ -n "$license_page" ] || fail "the installer has no license page"
tr -d '\r' <"$license_page" | cmp -s - "$source_dir/LICENSE" ||
    fail "the license page shows $license_page, not the project's license"
grep -qaE '<dpiAware[^>]*>true</dpiAware>' "$setup" || fail "the installer is not DPI-aware"

# Help, the version and a usage error reach the terminal the program was started from, and
# the program ends at once: no window, no device opened, so no device lock made.
local_data=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')")
# options <expected status> <argument>...: its output in $work/stdout and $work/stderr.
options() {
    local expected=$1 status=0
    shift
    (cd "$folder" && timeout 60 wine Tarvex.exe "$@") >"$work/stdout" 2>"$work/stderr" || status=$?
    [ "$status" -eq "$expected" ] || fail "Tarvex.exe $* ended with status $status, not $expected"
    sed -i 's/\r$//' "$work/stdout" "$work/stderr"
}
options 0 --help
head -n 1 "$work/stdout" | grep -qx 'usage: Tarvex \[-h\] \[-v\] \[FILE\]' ||
    fail "--help printed: $(cat "$work/stdout")"
options 0 --version
grep -qxF "Tarvex $version" "$work/stdout" || fail "--version printed: $(cat "$work/stdout")"
options 2 --bogus
head -n 1 "$work/stderr" | grep -qxF "Tarvex: unknown option '--bogus'" ||
    fail "a usage error said: $(cat "$work/stderr")"
! compgen -G "$local_data/Tarvex/device-*" >/dev/null || fail "the options opened a device"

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

# With a file and without a device it shows the file and keeps searching, in the elevated
# copy, which gets the file spelled out in full: saved under another name, the file comes out
# as it went in.
device_memory "$folder/pedal file.tvx"
(cd "$folder" && TARVEX_SIM_DEVICES=none exec wine Tarvex.exe "pedal file.tvx") &
pid=$!
wait_window "Tarvex Configuration Utility" >/dev/null
pgrep -f "Tarvex\.exe admin -- C:\\\\$name\\\\pedal file\.tvx\$" >/dev/null ||
    fail "the elevated copy was not given the file: $(pgrep -af 'Tarvex\.exe')"
press "Tarvex Configuration Utility" ctrl+s
save_as 'C:\from file.tvx'
wait_file "$drive_c/from file.tvx"
cmp "$drive_c/from file.tvx" "$folder/pedal file.tvx" || fail "the file saved is not the file opened"
press "Tarvex Configuration Utility" alt+f x
ends
rm "$drive_c/from file.tvx"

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

# Where the program keeps its device locks, and the registry keys of ours: none yet.
# The simulated device's lock carries a digest of its memory folder.
compgen -G "$local_data/Tarvex/device-6148-*.lock" >/dev/null || fail "the program made no device lock"
our_keys() {
    grep -ihE '^\[.*(tarvex|\\\.tvx\])' "$WINEPREFIX"/*.reg || true
}
[ -z "$(our_keys)" ] || fail "the zip's program left registry keys: $(our_keys)"

# page_texts <window title>: the controls of the window with exactly this title, a line each
# with its id and text; nothing when there is no such window.
page_texts() {
    wine "$window_texts" "$1" 2>/dev/null | tr -d '\r' || true
}

# page <window title> <line> [<line>...]: waits for the installer's or the uninstaller's
# page that shows the first line of page_texts, checks that it shows the others too and
# names no NSIS, and takes its default button with Return, again after five seconds while
# the page stays (a key that arrives before the page is ready is lost).
page() {
    local title=$1 line=$2 texts window expected
    shift 2
    local deadline=$((SECONDS + 30))
    until texts=$(page_texts "$title") && grep -qxF -- "$line" <<<"$texts"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no page \"$line\" in \"$title\": $texts"
        sleep 0.2
    done
    for expected in "$@"; do
        grep -qxF -- "$expected" <<<"$texts" || fail "the page \"$line\" lacks \"$expected\": $texts"
    done
    ! grep -q Nullsoft <<<"$texts" || fail "the page \"$line\" names NSIS: $texts"
    window=$(xdotool search --onlyvisible --name "^$title\$" | head -n 1)
    for _ in $(seq 4); do
        xdotool windowfocus --sync "$window" 2>/dev/null || return 0
        xdotool key --clearmodifiers Return
        deadline=$((SECONDS + 5))
        while [ "$SECONDS" -lt "$deadline" ]; do
            grep -qxF -- "$line" <<<"$(page_texts "$title")" || return 0
            sleep 0.1
        done
    done
    fail "\"$title\" stays at \"$line\""
}

# The uninstall entry's values: name, then type and data as reg shows them.
# uninstall_entry <installed folder>
uninstall_entry() {
    cat <<EOF
DisplayName REG_SZ Tarvex Configuration Utility
DisplayVersion REG_SZ $version
Publisher REG_SZ Tarvex
URLInfoAbout REG_SZ https://tarvex.example/
DisplayIcon REG_SZ $1\Tarvex.exe
UninstallString REG_SZ "$1\Uninstall.exe"
NoModify REG_DWORD 0x1
NoRepair REG_DWORD 0x1
EOF
}

# registry_value <key> <data>: the key's default value is that text.
registry_value() {
    local shown
    shown=$(wine reg query "$1" /ve 2>/dev/null | tr -d '\r')
    grep -qxF "    (Default)    REG_SZ    $2" <<<"$shown" || fail "$1 holds $shown, not $2"
}

# components <line>: waits for the installer's components page showing that line, and
# focuses it.
components() {
    local deadline=$((SECONDS + 30)) texts
    until texts=$(page_texts "$setup_title") && grep -qxF "1037 Choose Components" <<<"$texts" &&
        grep -qxF -- "$1" <<<"$texts"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no components page with \"$1\": $texts"
        sleep 0.2
    done
    xdotool windowfocus --sync "$(xdotool search --onlyvisible --name "^$setup_title\$" | head -n 1)"
}

setup_title="Tarvex Configuration Utility Setup"
uninstall_title="Tarvex Configuration Utility Uninstall"
# Under every page but the first and the last, where NSIS would name itself.
branding="1028 Tarvex Configuration Utility $version"

# installed <folder>: installs into the folder silently, or into the default one through the
# installer's pages when it is empty, which start the program at their end; checks the
# uninstall entry and the Start-menu folder; starts the program as its Start-menu entry does
# and ends it; uninstalls, silently or through the pages as it was installed, and checks
# that no file, folder or registry key of ours is left.
installed() {
    local chosen=$1 expected
    if [ -n "$chosen" ]; then
        wine "$setup" /S "/D=$chosen"
        expected=$chosen
    else
        wine "$setup" &
        pid=$!
        page "$setup_title" "1201 Welcome to Tarvex Configuration Utility Setup"
        # The license for information, passed with Next as every other page.
        page "$setup_title" "1037 License Agreement" "1 &Next >" "$branding" \
            "1006 Tarvex Configuration Utility is free software under this license. Click Next to continue."
        page "$setup_title" "1037 Choose Install Location" "$branding"
        page "$setup_title" "1037 Choose Start Menu Folder" "$branding"
        # The association is offered ticked; this install goes without it.
        components "1032 item 2 Associate .tvx files"
        xdotool key --clearmodifiers space
        page "$setup_title" "1037 Choose Components" "$branding" "1032 item 1 Associate .tvx files"
        page "$setup_title" "1201 Completing Tarvex Configuration Utility Setup" \
            "1203 &Run Tarvex Configuration Utility"
        # Finishing started the program, with its real-device library, which finds no device.
        dismiss "Tarvex" Return
        expected='C:\Program Files\Tarvex'
    fi
    ends
    local install_dir
    install_dir=$(winepath -u "$expected")
    (cd "$install_dir" && find . -type f ! -name Uninstall.exe | sort) >"$work/installed"
    diff "$work/files" "$work/installed" || fail "the installer installed other files than the zip holds"
    cmp "$install_dir/Tarvex.exe" "$folder/Tarvex.exe" || fail "the installed program differs"
    [ -f "$install_dir/Uninstall.exe" ] || fail "no uninstaller in $expected"

    local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvex' entry name value
    entry=$(wine reg query "$key" | tr -d '\r')
    while read -r name value; do
        grep -qxF "    $name    ${value/ /    }" <<<"$entry" ||
            fail "the uninstall entry lacks $name $value: $entry"
    done < <(uninstall_entry "$expected")
    # The installed files' size in KiB, each file's rounded down or all of them together.
    local size least most
    size=$(sed -n 's/^    EstimatedSize    REG_DWORD    0x\([0-9a-f]*\)$/\1/p' <<<"$entry")
    [ -n "$size" ] || fail "the uninstall entry has no EstimatedSize as a number: $entry"
    least=$(find "$install_dir" -type f -printf '%s\n' | awk '{ k += int($1 / 1024) } END { print k }')
    most=$(($(find "$install_dir" -type f -printf '%s\n' | awk '{ b += $1 } END { print b }') / 1024))
    { [ "$((16#$size))" -ge "$least" ] && [ "$((16#$size))" -le "$most" ]; } ||
        fail "the uninstall entry's EstimatedSize is $((16#$size)) KiB, not $least to $most"

    # Installed silently, the association was made: .tvx names the program's file type, which
    # opens a file with the installed program.
    local type='HKLM\Software\Classes\Tarvex.Configuration'
    if [ -n "$chosen" ]; then
        registry_value 'HKLM\Software\Classes\.tvx' Tarvex.Configuration
        registry_value "$type" "Tarvex configuration"
        registry_value "$type\DefaultIcon" "$expected\Tarvex.exe,0"
        registry_value "$type\shell\open\command" "\"$expected\Tarvex.exe\" \"%1\""
    elif wine reg query 'HKLM\Software\Classes\.tvx' >/dev/null 2>&1 ||
        wine reg query "$type" >/dev/null 2>&1; then
        fail "the association was made though it was not chosen"
    fi

    local shortcuts
    shortcuts=$(find "$drive_c" -path '*Start Menu*' -name 'Tarvex Configuration Utility.lnk')
    { [ "$(wc -l <<<"$shortcuts")" -eq 1 ] && [ -n "$shortcuts" ]; } ||
        fail "not one Start-menu shortcut: $shortcuts"
    # The program's shortcut alone; Windows' list of programs has the uninstaller.
    local menu_folder
    menu_folder=$(dirname "$shortcuts")
    [ "$(ls -A "$menu_folder")" = "Tarvex Configuration Utility.lnk" ] ||
        fail "the Start-menu folder holds $(ls -A "$menu_folder")"
    local shortcut
    mapfile -t shortcut < <("$(dirname "$0")/shortcut_target.py" "$shortcuts")
    [ "${shortcut[0]}" = "$expected\Tarvex.exe" ] ||
        fail "the Start-menu shortcut starts ${shortcut[0]}, not $expected\Tarvex.exe"

    # The simulated device in place of the real-device library, once more.
    cp "$simulator" "$install_dir/Tarvex.dll"
    (cd "$(winepath -u "${shortcut[1]:-$expected}")" && TARVEX_SIM_LEVELS=10,20,30,40,50,60 \
        exec wine "${shortcut[0]}") &
    pid=$!
    wait_window "Tarvex Configuration Utility" >/dev/null
    press "Tarvex Configuration Utility" alt+f x
    ends
    [ -n "$(our_keys)" ] || fail "the installer wrote no registry key"

    if [ -n "$chosen" ]; then
        # A .tvx opened as Explorer opens it: the program, its elevated copy with the file.
        device_memory "$drive_c/pedal.tvx"
        (cd "$drive_c" && TARVEX_SIM_DEVICES=none exec wine start 'C:\pedal.tvx') &
        pid=$!
        wait_window "Tarvex Configuration Utility" >/dev/null
        pgrep -f 'Tarvex\.exe admin -- C:\\pedal\.tvx$' >/dev/null ||
            fail "the .tvx did not reach the program: $(pgrep -af 'Tarvex\.exe')"
        press "Tarvex Configuration Utility" alt+f x
        ends
        rm "$drive_c/pedal.tvx"
    fi

    if [ -n "$chosen" ]; then
        wine "$install_dir/Uninstall.exe" /S
    else
        wine "$install_dir/Uninstall.exe" &
        pid=$!
        page "$uninstall_title" "1037 Uninstall Tarvex Configuration Utility" "$branding"
        page "$uninstall_title" "1201 Completing Tarvex Configuration Utility Uninstall"
    fi
    ends
    local left
    left=$(find "$drive_c" -iname '*tarvex*' ! -path "$folder" ! -path "$folder/*" \
        ! -path "$drive_c/current/*")
    [ -z "$left" ] || fail "the uninstaller left $left"
    [ ! -e "$install_dir" ] || fail "the uninstaller left $expected: $(find "$install_dir")"
    [ -z "$(our_keys)" ] || fail "the uninstaller left registry keys: $(our_keys)"
}
installed ""
installed 'C:\Tarvex'
[ -z "$(find "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" -type f 2>/dev/null)" ] ||
    fail "Wine made menu entries: $(find "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" -type f)"
echo "windows package test: zip run with help, version and a usage error, without library and device, with a file and no device, then read, write, save and exit; install through the pages into the default folder without the .tvx association, starting the program, and silently into a chosen one with it, a .tvx opened through it, start from the Start menu, uninstall by the pages and silently passed"
