#!/usr/bin/env bash
# Every tracked shell script through shellcheck, failing on any finding: the *.sh files (the
# sourced helpers too, on their own, since shellcheck reports nothing of a file it follows
# into), the bash completion, and every other file whose first line starts a shell.
# usage: shell_scripts_test.sh <shellcheck> <source folder>
set -euo pipefail
shellcheck=$1
cd "$2"

tracked=$(git ls-files)
scripts=()
while IFS= read -r file; do
    case $file in
    *.sh | *.bash-completion) scripts+=("$file") ;;
    *)
        first=
        read -r first <"$file" || true
        if [[ $first =~ ^#!.*[/\ ](ba|da)?sh([[:space:]]|$) ]]; then
            scripts+=("$file")
        fi
        ;;
    esac
done <<<"$tracked"
# git listing nothing would pass every script unread.
[ ${#scripts[@]} -gt 0 ] || { echo "no shell scripts found in $PWD"; exit 1; }
echo "${#scripts[@]} scripts"
"$shellcheck" -f gcc "${scripts[@]}"
