#!/bin/sh
# tools/test ends with ctest's own status: a copy of tools/test runs in a scratch tree whose
# tools/setup, cmake and ctest are stand-ins. Each case: what the stand-in ctest does, whether a
# status file from an earlier, passing run is there, and the exit and message tools/test must give.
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
# The stand-in ctest: passes, fails with 8 as ctest does when tests fail, or is killed before it
# can report (it kills the shell that would write the status).
cat >"$scratch/bin/ctest" <<'CTEST'
#!/bin/sh
echo "1/1 Test #1: one ....   Passed    0.01 sec"
case $FAKE_CTEST in
pass) exit 0 ;;
fail) exit 8 ;;
killed) kill -KILL "$PPID" ;;
esac
CTEST
chmod +x "$scratch/tree/tools/"* "$scratch/bin/"*

failed=0
# ctest  earlier status file  exit  message on standard error (empty: none wanted)
while read -r ctest earlier want message; do
    rm -f "$scratch/tree/build/ctest.status"
    [ "$earlier" = none ] || echo 0 >"$scratch/tree/build/ctest.status"
    if FAKE_CTEST=$ctest PATH="$scratch/bin:$PATH" ZENTROPE_BUILD_DIR=build CMAKE_CXX_COMPILER_LAUNCHER= \
        sh "$scratch/tree/tools/test" >"$scratch/out" 2>"$scratch/err"; then
        status=0
    else
        status=$?
    fi
    said=yes
    if [ "$message" = - ]; then
        [ ! -s "$scratch/err" ] || said=no
    else
        grep -q "^tools/test: $message" "$scratch/err" || said=no
    fi
    if [ "$status" -ne "$want" ] || [ "$said" = no ]; then
        echo "test_status: ctest $ctest, earlier status $earlier: exit $status (want $want), and said:" >&2
        cat "$scratch/err" >&2
        failed=1
    fi
done <<'CASES'
pass none 0 -
fail none 8 -
fail passed 8 -
killed none 1 ctest ended without a status
killed passed 1 ctest ended without a status
CASES
[ "$failed" -eq 0 ] && echo "test_status: tools/test ends with ctest's status, or says it had none"
