#!/bin/sh
# Builds the page into WEB_DIR/site with Debian's emscripten; make web and
# the page's tests (before they run) both build it so.
#
#   tools/build-page.sh WEB_DIR FONT_TABLE CONVERT [WERROR]
#
# FONT_TABLE is the desktop build's generated/font8x16.inc, CONVERT its
# pixloom-convert (which makes the app icons); WERROR (ON or OFF) is
# PIXLOOM_WERROR. JOBS sets how many compile at once.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
web_dir=$1
font=$2
convert=$3
werror=${4:-OFF}
if ! command -v emcmake >/dev/null 2>&1; then
  echo "build-page.sh: emscripten is not installed (tools/install-deps.sh web installs it)" >&2
  exit 1
fi
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$root" -B "$web_dir" -DCMAKE_BUILD_TYPE=Release -DPIXLOOM_WERROR="$werror" \
  -DPIXLOOM_FONT_TABLE_SOURCE="$font" -DPIXLOOM_CONVERT="$convert" >/dev/null
cmake --build "$web_dir" -j"${JOBS:-$(nproc)}"
