#!/bin/sh
# with_font.sh given two font files of one base name from two folders (two packages of one font
# install such pairs): both reach fontconfig, and the program runs.
# usage: with_font_test.sh path/to/with_font.sh FONT_FILE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 with_font.sh FONT_FILE" >&2; exit 2; }
with_font=$1 font=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/a" "$scratch/b"
cp "$font" "$scratch/a/Same.ttf"
cp "$font" "$scratch/b/Same.ttf"
family=$(fc-scan -f '%{family[0]}' "$font")

sh "$with_font" "$family" "$family" "$scratch/cache" "$scratch/a/Same.ttf" "$scratch/b/Same.ttf" -- \
    fc-list -f '%{file}\n' >"$scratch/listed"
count=$(grep -c 'Same\.ttf$' "$scratch/listed" || true)
if [ "$count" -ne 2 ]; then
    echo "with_font_test: fontconfig saw $count of the two files:" >&2
    cat "$scratch/listed" >&2
    exit 1
fi
echo "with_font_test: both files reached fontconfig"
