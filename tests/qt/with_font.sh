#!/bin/sh
# Runs a Qt test program on a font set of its own: fontconfig keeps the machine's settings (hinting,
# antialiasing) but sees only the given font files (one monospace family, and the sans family the
# dialogs use), and the monospace family is preferred.
# The program is told which family it must get, so that a run cannot quietly test another font.
#
# usage: with_font.sh FAMILY SANS_FAMILY CACHE_DIR FONT_FILE... -- PROGRAM [ARGS...]
# fontconfig's cache goes to CACHE_DIR, outside the temporary HOME that the tests check.
set -eu

family=$1 sans=$2 cache=$3
shift 3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zentrope-fonts-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/fonts" "$cache"
# Each file gets a link of its own name: two files given may share a base name (two versions of
# one font, from two packages), and fontconfig reads a font by its contents, not its name.
n=0
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    n=$((n + 1))
    ln -s "$1" "$scratch/fonts/$n-$(basename "$1")"
    shift
done
[ "$#" -gt 1 ] || { echo "usage: with_font.sh FAMILY SANS CACHE FILE... -- PROGRAM [ARGS...]" >&2; exit 2; }
shift

cat >"$scratch/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>$scratch/fonts</dir>
  <selectfont>
    <rejectfont><glob>*</glob></rejectfont>
    <acceptfont><glob>$scratch/fonts/*</glob></acceptfont>
  </selectfont>
  <alias binding="same"><family>monospace</family><prefer><family>$family</family></prefer></alias>
  <alias binding="same"><family>sans-serif</family><prefer><family>$sans</family></prefer></alias>
</fontconfig>
CONF

FONTCONFIG_FILE="$scratch/fonts.conf" ZENTROPE_TEST_MONOSPACE="$family" "$@"
