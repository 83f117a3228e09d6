#!/usr/bin/env bash
# Makes the Debian package with cpack and checks its file list and control
# fields.
#   check_deb.sh BUILD_DIR
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >/dev/null
deb="$(ls "$tmp"/*.deb)"
list="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for f in ./usr/bin/kalimbre ./usr/bin/kalimbre-cli \
         ./usr/share/applications/kalimbre.desktop \
         ./usr/share/icons/hicolor/scalable/apps/kalimbre.svg \
         ./usr/share/icons/hicolor/16x16/apps/kalimbre.png \
         ./usr/share/icons/hicolor/22x22/apps/kalimbre.png \
         ./usr/share/icons/hicolor/24x24/apps/kalimbre.png \
         ./usr/share/icons/hicolor/32x32/apps/kalimbre.png \
         ./usr/share/icons/hicolor/48x48/apps/kalimbre.png \
         ./usr/share/icons/hicolor/64x64/apps/kalimbre.png \
         ./usr/share/icons/hicolor/128x128/apps/kalimbre.png \
         ./usr/share/icons/hicolor/256x256/apps/kalimbre.png \
         ./usr/share/kalimbre/Aide/index.htm ./usr/share/kalimbre/Aide/images/at_tore.png \
         ./usr/share/man/man1/kalimbre.1.gz ./usr/share/man/man1/kalimbre-cli.1.gz \
         ./usr/share/bash-completion/completions/kalimbre-cli; do
  grep -qx -- "$f" <<<"$list" || { echo "not in the package: $f" >&2; echo "$list" >&2; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = "kalimbre" ]
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6'
dpkg-deb -f "$deb" Architecture | grep -q .
