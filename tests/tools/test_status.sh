#!/bin/sh
# tools/test when ctest is killed before it reports its status: a copy of tools/test runs in a
# scratch tree whose tools/setup, cmake and ctest are stand-ins, and the stand-in ctest kills the
# shell that would write the status. tools/test must fail with its own clear line, whether no
# status file was there before or one from an earlier, passing run was.
# usage: test_status.sh TOOLS_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: $0 TOOLS_DIR" >&2; exit 2; }
tools=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tree/tools" "$scratch/bin" "$scratch/tree/build"
cp "$tools/test" "$tools/slowest-tests" "$scratch/tree/tools/"
printf '#!/bin/sh\nexit 0\n' >"$scratch/tree/tools/setup"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/cmake"
printf '#!/bin/sh\necho "1/1 Test #1: one ....   Passed    0.01 sec"\nkill -KILL "$PPID"\n' >"$scratch/bin/ctest"
chmod +x "$scratch/tree/tools/"* "$scratch/bin/"*

failed=0
for earlier in none passed; do
    rm -f "$scratch/tree/build/ctest.status"
    [ "$earlier" = none ] || echo 0 >"$scratch/tree/build/ctest.status"
    if PATH="$scratch/bin:$PATH" ZENTROPE_BUILD_DIR=build CMAKE_CXX_COMPILER_LAUNCHER= \
        sh "$scratch/tree/tools/test" >"$scratch/out" 2>"$scratch/err"; then
        status=0
    else
        status=$?
    fi
    if [ "$status" -ne 1 ] || ! grep -q '^tools/test: ctest ended without a status' "$scratch/err"; then
        echo "test_status: with $earlier status file before: exit $status, and said:" >&2
        cat "$scratch/err" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "test_status: a ctest that never reports fails tools/test, said plainly"
