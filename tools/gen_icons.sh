#!/bin/sh
# Regenerates resources/icons and resources/pictures from the Tango icon theme (public domain,
# Debian package tango-icon-theme) plus the pictures drawn by tools/gen_art. The output is
# committed; the build does not run this.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
theme=${TANGO_THEME:-/usr/share/icons/Tango}
if [ ! -d "$theme/32x32" ]; then
    echo "Tango icon theme not found at $theme (apt-get install tango-icon-theme)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
g++ -std=c++20 -O1 -fPIC -o "$work/gen_art" "$root/tools/gen_art/gen_art.cpp" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/gen_art" "$theme" "$root/resources"
