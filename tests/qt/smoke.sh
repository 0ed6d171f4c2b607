#!/bin/sh
# Smoke test: starts the built program under Xvfb on the xcb platform and waits until its main
# window is mapped on the X server, then ends it. Usage: smoke.sh path/to/zentrope [ARGS...]
# (the test passes a sample, so the program starts with a file to open).
set -eu
[ $# -ge 1 ] || { echo "usage: $0 program [args...]" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" XDG_RUNTIME_DIR="$scratch/run"
export QT_QPA_PLATFORM=xcb

xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" sh -eu -c '
    prog=$1
    shift
    "$prog" "$@" &
    pid=$!
    tries=0
    while :; do
        if info=$(xwininfo -name zentrope 2>/dev/null) && echo "$info" | grep -q "Map State: IsViewable"; then
            break
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "smoke: the program ended before its window showed" >&2
            exit 1
        fi
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ]; then
            echo "smoke: no window named zentrope within 20 s" >&2
            kill "$pid"
            exit 1
        fi
        sleep 0.1
    done
    width=$(echo "$info" | sed -n "s/^ *Width: //p")
    height=$(echo "$info" | sed -n "s/^ *Height: //p")
    echo "smoke: window zentrope is up, ${width}x${height}"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    [ "$width" -gt 600 ] && [ "$height" -gt 300 ]
' smoke "$@"
