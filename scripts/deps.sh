#!/usr/bin/env bash
# Installs the Debian packages the program needs to build, run and test.
# Does nothing when they are all there; needs root to install.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libsqlite3-dev libpugixml-dev
          zlib1g-dev libssl-dev openssl libgtest-dev libbenchmark-dev par2 unrar-free xvfb xauth
          fonts-dejavu-core fonts-dejavu-extra
          desktop-file-utils shared-mime-info)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this as root (or with sudo) once to install them." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
