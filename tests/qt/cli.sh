#!/bin/sh
# The program's command line as a user meets it, before any window: --help and --version print
# and exit 0 with no display at all; a bad argument prints the usage on standard error, nothing
# on standard output, and exits 2. Usage: cli.sh path/to/zentrope path/to/sample.txt
set -u
[ $# -eq 2 ] || { echo "usage: $0 program sample" >&2; exit 2; }
prog=$1 sample=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# No display: a program that tried to open a window here would fail, not wait.
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb HOME="$scratch"
failures=0

# expect STATUS STDOUT-PART STDERR-PART ARGS...: an empty part means that stream must be empty.
expect() {
    status=$1 out_part=$2 err_part=$3
    shift 3
    "$prog" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
    got=$?
    ok=1
    [ "$got" -eq "$status" ] || ok=0
    for stream in out err; do
        eval part=\$${stream}_part
        if [ -z "$part" ]; then
            [ ! -s "$scratch/$stream" ] || ok=0
        else
            grep -qF -- "$part" "$scratch/$stream" || ok=0
        fi
    done
    if [ "$ok" -eq 0 ]; then
        echo "FAILED: zentrope $* -> exit $got (expected $status)" >&2
        sed 's/^/  stdout: /' "$scratch/out" >&2
        sed 's/^/  stderr: /' "$scratch/err" >&2
        failures=$((failures + 1))
    fi
}

expect 0 "Usage : zentrope [--] [FICHIER]" "" --help
expect 0 "zentrope 1.1.0.1" "" --version
expect 0 "zentrope 1.1.0.1" "" -platform offscreen --version
expect 2 "" "usage : zentrope" "$scratch/missing.txt"
expect 2 "" "pas un fichier ordinaire" "$scratch"
expect 2 "" "un seul fichier" "$sample" "$sample"
expect 2 "" "option inconnue : --bogus" --bogus "$sample"
expect 2 "" "introuvable" -- --help

[ "$failures" -eq 0 ] || exit 1
echo "cli: all cases passed"
