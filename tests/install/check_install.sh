#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# both programs, the desktop entry, the icon and the help pages, and that the
# installed program finds its help there.
#   check_install.sh BUILD_DIR HELP_TESTS
set -euo pipefail
build="$1"
help_tests="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/usr"

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/kalimbre bin/kalimbre-cli \
         share/applications/kalimbre.desktop \
         share/icons/hicolor/scalable/apps/kalimbre.svg \
         share/icons/hicolor/16x16/apps/kalimbre.png \
         share/icons/hicolor/22x22/apps/kalimbre.png \
         share/icons/hicolor/24x24/apps/kalimbre.png \
         share/icons/hicolor/32x32/apps/kalimbre.png \
         share/icons/hicolor/48x48/apps/kalimbre.png \
         share/icons/hicolor/64x64/apps/kalimbre.png \
         share/icons/hicolor/128x128/apps/kalimbre.png \
         share/icons/hicolor/256x256/apps/kalimbre.png \
         share/kalimbre/Aide/index.htm share/kalimbre/Aide/notation.htm \
         share/kalimbre/Aide/aide.css share/kalimbre/Aide/images/yx_sinus.png \
         share/kalimbre/Aide/rendu.htm share/kalimbre/Aide/images/rendu_eclaire.png \
         share/man/man1/kalimbre.1.gz share/man/man1/kalimbre-cli.1.gz \
         share/bash-completion/completions/kalimbre-cli; do
  [ -f "$prefix/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
[ -x "$prefix/bin/kalimbre" ] || { echo "bin/kalimbre is not executable" >&2; exit 1; }
# Each icon is a PNG picture of its own size (width and height of its header).
for n in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${n}x${n}/apps/kalimbre.png"
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] \
    || { echo "not a PNG picture: $png" >&2; exit 1; }
  size="$(od -An -j16 -N8 -tu1 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')"
  [ "$size" = "${n}x${n}" ] || { echo "$png is $size, not ${n}x${n}" >&2; exit 1; }
done
grep -q '^Exec=kalimbre$' "$prefix/share/applications/kalimbre.desktop"
grep -q '^Icon=kalimbre$' "$prefix/share/applications/kalimbre.desktop"
# One main category (Education), Math as its additional one.
grep -qx 'Categories=Education;Math;' "$prefix/share/applications/kalimbre.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/kalimbre.desktop"
fi
# Nothing of the build machinery is installed.
if find "$prefix" -name 'CMakeFiles' -o -name '*.cmake' -o -name '*.lsu' | grep -q .; then
  echo "build files were installed:" >&2
  find "$prefix" -name 'CMakeFiles' -o -name '*.cmake' -o -name '*.lsu' >&2
  exit 1
fi

# The installed tool runs.
[ "$("$prefix/bin/kalimbre-cli" eval 'RAC(16)')" = "4" ]
# The installed manual pages read without a warning, and the completion
# defines the tool's.
for page in kalimbre kalimbre-cli; do
  warnings="$(gzip -dc "$prefix/share/man/man1/$page.1.gz" | groff -man -Z -ww 2>&1 >/dev/null)"
  [ -z "$warnings" ] || { echo "$page.1: $warnings" >&2; exit 1; }
done
bash -c "complete() { echo \"\$*\"; }; . '$prefix/share/bash-completion/completions/kalimbre-cli'" \
  | grep -q -- '-F _kalimbre_cli kalimbre-cli'

# The help folder as the installed program finds it: the same lookup, run
# from the installed bin directory.
cp "$help_tests" "$prefix/bin/help_tests"
KAL_INSTALLED_PREFIX="$prefix" "$prefix/bin/help_tests" --gtest_filter='InstalledHelp.*' \
  --gtest_brief=0 | tee "$tmp/help.log"
grep -q "\[  PASSED  \] 1 test" "$tmp/help.log"

# The installed program keeps the user's files in the user's data folder,
# not beside itself, even in a bin/ it could write (an install in ~/.local).
home="$tmp/home"
mkdir -p "$home"
# The program is stopped once its example list is there (a slow machine, or
# a sanitizer build, may take many seconds to start), or after a minute.
HOME="$home" XDG_DATA_HOME= "$prefix/bin/kalimbre" >/dev/null 2>&1 &
program=$!
for _ in $(seq 600); do
  [ -f "$home/.local/share/Kalimbre/Espace_courbes/Lisurf.lsu" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
# Let it finish what it writes with the list, then stop it.
sleep 0.5
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
[ ! -e "$prefix/bin/Espace_courbes" ] || { echo "working folders made in bin/" >&2; exit 1; }
[ -f "$home/.local/share/Kalimbre/Espace_courbes/Lisurf.lsu" ] || {
  echo "no working folders in the user's data folder" >&2; find "$home" >&2; exit 1; }
