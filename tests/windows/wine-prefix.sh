#!/bin/sh
# The Wine prefixes of one test run:
#   wine-prefix.sh make TEMPLATE        a fresh prefix, made once for the run
#   wine-prefix.sh copy TEMPLATE DEST   a copy of it for one program: Wine's
#       programs and libraries linked file by file (they are only read): hard
#       links on the template's file system, symbolic ones on another (a
#       TMPDIR on tmpfs); the rest (the registry, which the Wine server
#       rewrites in place; the .ini files) copied, so that no run changes
#       another's prefix
#   wine-prefix.sh clean RUNDIR         the copies under RUNDIR removed
set -eu
case $1 in
make)
  rm -rf "$2"
  mkdir -p "$2"
  # No display is needed to make it; no Mono or Gecko is asked for.
  env -u DISPLAY WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  WINEPREFIX="$2" wineserver -w
  test -f "$2/system.reg"
  ;;
copy)
  template=$(cd "$2" && pwd)
  mkdir -p "$3"
  if [ "$(stat -c %d "$template")" = "$(stat -c %d "$3")" ]; then
    cp -al "$template/." "$3/"
  else
    # Hard links cannot cross file systems. The prefix's own symbolic links
    # (its drives) are relative, and are copied as they are, so that drive
    # C: is the copy's.
    cp -as "$template/." "$3/"
    # (cp refuses to copy a link over one that leads back to it.)
    (cd "$template" && find . -type l -exec sh -c 'for link; do rm "$0/$link" && cp -P "$link" "$0/$link"; done' "$3" {} +)
  fi
  (cd "$2" && find . -type f ! -iname '*.dll' ! -iname '*.exe' ! -iname '*.drv' ! -iname '*.sys' \
    ! -iname '*.ocx' ! -iname '*.acm' ! -iname '*.cpl' ! -iname '*.tlb' ! -iname '*.ax' ! -iname '*.ds' \
    ! -iname '*.com' ! -iname '*.nls' ! -iname '*.ttf' -exec cp --remove-destination {} "$3/{}" \;)
  ;;
clean)
  # Each copy's Wine server (and what still runs in it) ends before the
  # copy goes.
  for prefix in "$2"/prefix-*; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  rm -rf "$2"
  ;;
esac
