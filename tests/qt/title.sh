#!/bin/sh
# The title is the name the program was started by: through a symbolic link named autre-nom,
# "zentrope FILE" of a file that is no animation shows the "Bad Anim File" box captioned
# autre-nom. Runs under Xvfb on the xcb platform; the box is found by its window's name.
# Usage: title.sh path/to/zentrope
set -eu
[ $# -eq 1 ] || { echo "usage: $0 program" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" XDG_RUNTIME_DIR="$scratch/run"
export QT_QPA_PLATFORM=xcb
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
ln -s "$program" "$scratch/autre-nom"
printf 'pas une animation\n' >"$scratch/bad.txt"

xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" sh -eu -c '
    "$1" "$2" &
    pid=$!
    tries=0
    # A window of that name that is shown (the platform also names a hidden 1x1 window after
    # the program, so the first of the name is not enough).
    shown() {
        for id in $(xwininfo -root -tree 2>/dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"autre-nom\": .*/\1/p"); do
            xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && return 0
        done
        return 1
    }
    until shown; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "title: the program ended before its box showed" >&2
            exit 1
        fi
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ]; then
            echo "title: no window named autre-nom within 20 s" >&2
            xwininfo -root -tree 2>/dev/null | grep "\"" >&2 || true
            kill "$pid"
            exit 1
        fi
        sleep 0.1
    done
    echo "title: the box is captioned autre-nom"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
' title "$scratch/autre-nom" "$scratch/bad.txt"
