#!/usr/bin/env bash
# Installs what Kalimbre needs to build, run and test on Debian 12: the
# packages listed in scripts/packages.txt that are missing.
# Run as root (or through sudo). Safe to run again.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"

# The build and bench packages of scripts/packages.txt.
packages=()
while read -r role name _; do
  case "$role" in
    build|bench) packages+=("$name") ;;
  esac
done <"$here/packages.txt"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A French locale, for running the tests as a French user would.
have_fr_locale() { locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; }

if [ ${#missing[@]} -eq 0 ]; then
  if ! have_fr_locale && [ "$(id -u)" -eq 0 ] && [ -f /etc/locale.gen ]; then
    sed -i 's/^# *fr_FR.UTF-8 UTF-8/fr_FR.UTF-8 UTF-8/' /etc/locale.gen
    locale-gen >/dev/null || true
  fi
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends --no-upgrade "${missing[@]}"
if ! have_fr_locale && [ -f /etc/locale.gen ]; then
  $SUDO sed -i 's/^# *fr_FR.UTF-8 UTF-8/fr_FR.UTF-8 UTF-8/' /etc/locale.gen
  $SUDO locale-gen >/dev/null || true
fi
