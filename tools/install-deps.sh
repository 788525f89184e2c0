#!/bin/sh
# Installs the Debian packages that a make target needs, when any is
# missing:  tools/install-deps.sh SET...
#   build     building and running the editor and the converter (with
#             the cairo plugin, without which a Wayland window has no
#             title bar)
#   testlibs  the libraries the tests and benchmarks are built with
#   test      running the test suite (window tests under Xvfb and Weston,
#             the page in headless Chromium, the install check, setfacl
#             and getfacl for the tests of access control lists)
#   web    building the page with emscripten
#   fuzz   the fuzz targets (clang with libFuzzer)
#   deb    building the Debian package and checking it with lintian
#   windows  cross-building the Windows programs, their zip and installer,
#          and testing them under Wine
# As root it runs apt-get; otherwise it prints the one command to run and
# fails.
set -eu

build_packages="cmake make g++ pkg-config zlib1g-dev libsdl2-dev libwayland-dev libegl-dev console-data libpng-dev
libdecor-0-plugin-1-cairo"
testlibs_packages="libgtest-dev libgmock-dev libbenchmark-dev"
test_packages="xvfb x11-utils xdotool imagemagick python3 python3-websocket python3-pil desktop-file-utils
appstream mandoc chromium weston acl"
fuzz_packages="clang-16 libclang-rt-16-dev"
web_packages="emscripten binaryen nodejs"
windows_packages="g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nsis zip python3 wine wine64 xvfb
xdotool imagemagick"
deb_packages="build-essential debhelper dpkg-dev fakeroot lintian libgtest-dev libgmock-dev imagemagick python3"

[ $# -gt 0 ] || set -- build testlibs test
packages=""
for set in "$@"; do
  case $set in
  build) packages="$packages $build_packages" ;;
  testlibs) packages="$packages $testlibs_packages" ;;
  test) packages="$packages $test_packages" ;;
  fuzz) packages="$packages $fuzz_packages" ;;
  web) packages="$packages $web_packages" ;;
  deb) packages="$packages $deb_packages" ;;
  windows) packages="$packages $windows_packages" ;;
  *) echo "install-deps.sh: unknown set \'$set\' (build, testlibs, test, web, fuzz, deb, windows)" >&2; exit 2 ;;
  esac
done

missing=""
for package in $packages; do
  case " $missing " in *" $package "*) continue ;; esac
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
