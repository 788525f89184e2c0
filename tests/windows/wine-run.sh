#!/bin/sh
# Runs a Windows program under Wine in a Wine prefix of its own:
#   wine-run.sh TEMPLATE RUNDIR PROGRAM.exe ARGS...
# Each run gets a copy of the prefix made once for the test run (TEMPLATE;
# wine-prefix.sh), so runs in parallel never share a Wine server. The copies
# go under RUNDIR, removed at the run's end. No audio driver is loaded: the
# machines the tests run on have no sound card.
set -eu
template=$1 rundir=$2 program=$3
shift 3
mkdir -p "$rundir"
# A test that looks into the prefix names its own (PIXWIN_WINE_PREFIX).
prefix=${PIXWIN_WINE_PREFIX:-}
if [ -z "$prefix" ]; then
  prefix=$(mktemp -d "$rundir/prefix-XXXXXX")
fi
[ -f "$prefix/system.reg" ] || "$(dirname "$0")/wine-prefix.sh" copy "$template" "$prefix"
WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} \
  WINEDLLOVERRIDES="mscoree,mshtml,winealsa.drv,winepulse.drv,wineoss.drv=" exec wine "$program" "$@"
