#!/usr/bin/env bash
# Every tracked C++ file as clang-format (with .clang-format at the root) would leave it,
# failing on any difference, which it shows.
# usage: cpp_format_test.sh <clang-format> <source folder>
set -euo pipefail
clang_format=$1
cd "$2"

files=$(git ls-files '*.cpp' '*.h')
# git listing nothing would pass unread.
[ -n "$files" ] || { echo "no C++ files found in $PWD"; exit 1; }
echo "$(wc -l <<<"$files") files"
xargs -d '\n' "$clang_format" --dry-run --Werror <<<"$files"
