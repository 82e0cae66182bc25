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
# A fresh machine often updates itself at boot: wait for the package
# manager's locks instead of failing at once.
apt_wait=(-o DPkg::Lock::Timeout=600)
for try in 1 2 3 4 5 6; do
  apt-get "${apt_wait[@]}" update -qq && break
  [ "$try" -eq 6 ] && exit 1
  echo "apt-get update failed; trying again in 20 s" >&2
  sleep 20
done
apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
