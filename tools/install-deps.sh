#!/bin/sh
# Installs the Debian packages that building, running and testing Pixloom
# need, when any is missing. As root it runs apt-get; otherwise it prints the
# one command to run and fails.
set -eu

packages="cmake make g++ pkg-config zlib1g-dev libsdl2-dev console-data libgtest-dev libgmock-dev
libbenchmark-dev libpng-dev xvfb x11-utils xdotool imagemagick clang-16 libclang-rt-16-dev python3
libwayland-dev weston libdecor-0-plugin-1-cairo"

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends $missing >/dev/null 2>&1 || {
    apt-get update >/dev/null 2>&1
    apt-get install -y --no-install-recommends $missing
  }
else
  echo "Pixloom needs these Debian packages:$missing" >&2
  echo "Install them with:  sudo apt-get install -y$missing" >&2
  exit 1
fi
