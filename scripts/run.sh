#!/usr/bin/env bash
# Installs the packages, builds Kalimbre and starts it.
# Until the main window is ready this starts the command-line tool:
# arguments are passed to kalimbre-cli (without arguments, a short demonstration).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
build="${KALIMBRE_BUILD:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target kalimbre-cli kalimbre
cli="$build/kalimbre-cli"
if [ $# -gt 0 ]; then
  exec "$cli" "$@"
fi
echo "kalimbre-cli eval \"2SIN(X)+X^2\" x=1"
"$cli" eval "2SIN(X)+X^2" x=1
echo "kalimbre-cli eval --vars 2 \"RAC(A^2+T^2)\" a=3 t=4"
"$cli" eval --vars 2 "RAC(A^2+T^2)" a=3 t=4
"$cli" --help || true
