#!/bin/sh
# The web player found after the build was configured: a small project that copies and installs
# the player as ours does (cmake/WebPlayer.cmake) is configured without it, then the player
# appears as npm puts it, and a plain `cmake --build` copies it and `cmake --install` installs
# it; fetched again, the new files are copied; removed, the build still succeeds and drops its
# copies. Every time in the tree is set back a minute before each change, so the change is
# newer than the build's files however coarse the clock.
# Usage: player_appears.sh WebPlayer.cmake CMAKE GENERATOR
set -eu
[ $# -eq 3 ] || { echo "usage: $0 WebPlayer.cmake cmake generator" >&2; exit 2; }
module=$1 cmake=$2 generator=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
src=$scratch/src build=$scratch/build prefix=$scratch/prefix
mkdir -p "$src/cmake" "$src/web"
cp "$module" "$src/cmake/WebPlayer.cmake"
printf 'the notice\n' >"$src/web/NOTICE"
cat >"$src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(player_appears NONE)
include(GNUInstallDirs)
include(cmake/WebPlayer.cmake)
zentrope_web_player(${PROJECT_SOURCE_DIR}/web ${PROJECT_BINARY_DIR}/web)
CMAKE

fail() {
    echo "player_appears: $*" >&2
    exit 1
}
set_back() {
    then=$(( $(date +%s) - 60 ))
    find "$scratch" -exec touch -h -d "@$then" {} +
}
fetch() {  # the player as npm installs it, version $1
    rm -rf "$src/web/node_modules"
    bundle=$src/web/node_modules/asciinema-player/dist/bundle
    mkdir -p "$bundle" "$src/web/node_modules/solid-js"
    printf 'script %s\n' "$1" >"$bundle/asciinema-player.min.js"
    printf 'style %s\n' "$1" >"$bundle/asciinema-player.css"
    printf 'player licence\n' >"$src/web/node_modules/asciinema-player/LICENSE"
    printf 'solid licence\n' >"$src/web/node_modules/solid-js/LICENSE"
    printf '{"lockfileVersion": 3}\n' >"$src/web/node_modules/.package-lock.json"
}
build() {
    "$cmake" --build "$build" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log" >&2; fail "$1: the build failed"; }
}

"$cmake" -S "$src" -B "$build" -G "$generator" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; fail "the first configuration failed"; }
build "without the player"
[ ! -e "$build/web/asciinema-player.min.js" ] || fail "a player was copied before there was one"

set_back
fetch 1
build "once the player was fetched"
[ "$(cat "$build/web/asciinema-player.min.js")" = "script 1" ] ||
    fail "a plain build after the fetch did not copy the player"
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "the install failed"; }
for name in asciinema-player.min.js asciinema-player.css asciinema-player.LICENSE solid-js.LICENSE NOTICE; do
    [ -f "$prefix/share/zentrope/web/$name" ] || fail "the install left out $name"
done

set_back
fetch 2
build "once the player was fetched again"
[ "$(cat "$build/web/asciinema-player.css")" = "style 2" ] || fail "the player fetched again was not copied"

set_back
rm -rf "$src/web/node_modules"
build "once the player was removed"
[ ! -e "$build/web/asciinema-player.min.js" ] || fail "the build kept a copy of a player that is gone"
echo "player_appears: copied and installed once fetched, again when fetched again, dropped when removed"
