#!/bin/sh
# Runs every fuzz target in DIR for SECONDS, each from a scratch copy of its
# seed corpus, so the committed seeds stay as they are. Fails on the first
# crash, leaving the crashing input in the build tree.
set -eu
dir=$1 corpus=$2 seconds=$3
status=0
for target in "$dir"/*_fuzz; do
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  [ -d "$corpus/$name" ] && cp -r "$corpus/$name/." "$work/"
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/$name-" "$work" >"$dir/$name.log" 2>&1; then
    echo "$name found a failure; see $dir/$name.log and $dir/$name-*" >&2
    tail -n 40 "$dir/$name.log" >&2
    status=1
  fi
  rm -rf "$work"
done
exit $status
