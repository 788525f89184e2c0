#!/bin/sh
# Installs the Debian packages that a make target needs, when any is
# missing:  tools/install-deps.sh SET...
#   build     building and running the editor and the converter (with
#             libdecor, which the window's own frame on Wayland is built
#             against, and its cairo plugin, the frame where that one
#             cannot be loaded)
#   testlibs  what the tests and benchmarks are built with, Python, whose
#             scripts list the window and page tests' cases, and setfacl
#             and getfacl for the tests of access control lists
#   window    the window tests, under Xvfb and under Weston for Wayland
#   install   the install check (desktop entry, metainfo, manual pages)
#   page      the page's tests, in headless Chromium
#   web       building the page with emscripten
#   fuzz      the fuzz targets (clang with libFuzzer)
#   deb       building the Debian package and checking it with lintian
#   windows   cross-building the Windows programs, their zip and installer
#   wine      running the Windows programs' tests under Wine in Xvfb
#   style     checking the sources' format and lint (make check-style)
# Each make target calls it once, with every set it uses, before anything
# builds. As root it runs apt-get, showing apt's progress; otherwise it
# prints the one command that installs them all, and fails.
set -eu

build_packages="cmake make g++ pkg-config zlib1g-dev libsdl2-dev libwayland-dev libegl-dev console-data libpng-dev
libdecor-0-dev libdecor-0-plugin-1-cairo"
testlibs_packages="libgtest-dev libgmock-dev libbenchmark-dev python3 acl"
window_packages="xvfb x11-utils xdotool imagemagick python3 python3-pil weston"
install_packages="python3 desktop-file-utils appstream mandoc"
page_packages="chromium python3 python3-websocket python3-pil"
fuzz_packages="clang-16 libclang-rt-16-dev"
web_packages="emscripten binaryen nodejs"
windows_packages="g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nsis python3"
wine_packages="wine wine64 xvfb x11-utils xdotool imagemagick python3 python3-pil"
style_packages="clang-format-16 clang-tidy-16"
deb_packages="build-essential debhelper dpkg-dev fakeroot lintian libgtest-dev libgmock-dev imagemagick python3"

[ $# -gt 0 ] || { echo "usage: install-deps.sh SET... (see the script's head)" >&2; exit 2; }
packages=""
for set in "$@"; do
  case $set in
  build) packages="$packages $build_packages" ;;
  testlibs) packages="$packages $testlibs_packages" ;;
  window) packages="$packages $window_packages" ;;
  install) packages="$packages $install_packages" ;;
  page) packages="$packages $page_packages" ;;
  fuzz) packages="$packages $fuzz_packages" ;;
  web) packages="$packages $web_packages" ;;
  deb) packages="$packages $deb_packages" ;;
  windows) packages="$packages $windows_packages" ;;
  wine) packages="$packages $wine_packages" ;;
  style) packages="$packages $style_packages" ;;
  *) echo "install-deps.sh: unknown set '$set' (build, testlibs, window, install, page, web, fuzz, deb, windows, wine, style)" >&2
     exit 2 ;;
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
  echo "Installing the Debian packages Pixloom needs:$missing"
  export DEBIAN_FRONTEND=noninteractive
  # Without package lists (a fresh system) apt knows none of them yet.
  if ! apt-get install -y --no-install-recommends --simulate $missing >/dev/null 2>&1; then
    echo "Updating the package lists first"
    apt-get update
  fi
  apt-get install -y --no-install-recommends $missing
else
  echo "Pixloom needs these Debian packages:$missing" >&2
  echo "Install them with:  sudo apt-get install -y --no-install-recommends$missing" >&2
  exit 1
fi
