#!/usr/bin/env bash
# Installs the packages, builds Kalimbre and starts it (the desktop program,
# which needs a display). "run.sh cli ARGUMENTS" runs the command-line tool
# kalimbre-cli instead, with those arguments.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
build="${KALIMBRE_BUILD:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target kalimbre-cli kalimbre
if [ "${1:-}" = "cli" ]; then
  shift
  exec "$build/kalimbre-cli" "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Kalimbre est une application graphique : lancez-la depuis une session graphique" >&2
  echo "(ou avec un écran virtuel : xvfb-run $build/kalimbre)." >&2
  exit 1
fi
exec "$build/kalimbre"
