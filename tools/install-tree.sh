#!/bin/sh
# make install / make uninstall: the CMake install of a build tree under
# PREFIX (and DESTDIR, when set), and its exact undoing.
#
#   tools/install-tree.sh install BUILD_DIR PREFIX
#   tools/install-tree.sh uninstall BUILD_DIR
#
# CMake lists the files it installed in BUILD_DIR/install_manifest.txt. The
# directories an install creates are found first by installing into a
# scratch tree, and listed in BUILD_DIR/install_directories.txt, so that
# uninstall removes them too, when empty, and never a directory that was
# there before.
set -eu
action=$1
build=$2
destdir=${DESTDIR:-}
manifest=$build/install_manifest.txt
directories=$build/install_directories.txt

case $action in
install)
  prefix=$3
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
  (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\.||' | sort) | while IFS= read -r dir; do
    [ -d "$destdir$dir" ] || printf '%s\n' "$dir"
  done >"$directories.new"
  # An earlier install's directories stay listed when this one finds them.
  [ -f "$directories" ] && cat "$directories" >>"$directories.new"
  sort -u "$directories.new" >"$directories" && rm -f "$directories.new"
  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
  ;;
uninstall)
  if [ ! -f "$manifest" ]; then
    echo "Nothing to uninstall: $manifest is missing (install first)" >&2
    exit 1
  fi
  while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    echo "-- Removing: $destdir$file"
    rm -f "$destdir$file"
  done <"$manifest"
  if [ -f "$directories" ]; then
    # Deepest first, so a directory is empty when its turn comes.
    sort -r "$directories" | while IFS= read -r dir; do
      [ -d "$destdir$dir" ] && rmdir "$destdir$dir" 2>/dev/null && echo "-- Removing: $destdir$dir/"
      true
    done
  fi
  rm -f "$manifest" "$directories"
  ;;
*)
  echo "usage: $0 install BUILD_DIR PREFIX | uninstall BUILD_DIR" >&2
  exit 2
  ;;
esac
