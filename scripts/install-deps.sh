#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, if missing,
# and any further packages named as arguments.
set -euo pipefail
pkgs=(cmake g++ make ninja-build python3 libxerces-c-dev zlib1g-dev libgtest-dev libbenchmark-dev valgrind pkg-config "$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
