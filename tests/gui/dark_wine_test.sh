#!/usr/bin/env bash
# Runs a window test under Wine in a prefix of its own whose Windows apps setting is dark
# (AppsUseLightTheme = 0, as Windows 10 and 11 keep it), leaving the shared prefix light.
# usage: dark_wine_test.sh <wine> <test program>
set -euo pipefail
wine=$1
program=$2
. "$(dirname "$0")/../e2e/driver.sh"
work=$(mktemp -d)
export WINEPREFIX=$work/prefix
trap end_wine_work EXIT
"$(dirname "$0")/../wine_prefix.sh" "$wine"
"$wine" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' \
    /v AppsUseLightTheme /t REG_DWORD /d 0 /f >"$work/reg.log" 2>&1 || { cat "$work/reg.log"; exit 1; }
"$wine" "$program"
