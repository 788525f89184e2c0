#!/bin/sh
# Counts the read, write and positioning calls that one SAVE over an icon
# file and one LOAD of it (on the headless host) make on the file, the whole
# process traced with strace:
#   bench/file_calls.sh [BUILD_DIR]
# Prints each call's count and the total; the trace is left in the build
# folder as file_calls.trace.
set -eu
build=${1:-build}
program="$build/bench/file_calls"
[ -x "$program" ] || { echo "file_calls.sh: no $program (make build first)" >&2; exit 2; }
command -v strace >/dev/null || { echo "file_calls.sh: strace is not installed (apt-get install strace)" >&2; exit 2; }
drive=$(mktemp -d /tmp/pixloom-calls-XXXXXX)
trap 'rm -rf "$drive"' EXIT
trace="$build/file_calls.trace"
head -c 1400 /dev/zero | tr '\0' '<' >"$drive/PIC"
calls=read,write,lseek,pread64,pwrite64,readv,writev,preadv,pwritev,copy_file_range
# -y names each descriptor's file: the icon file, and the new file a SAVE
# writes before it takes the old one's name, are under the drive folder.
strace -f -qq -y -e trace=$calls -o "$trace" "$program" "$drive"
grep -F "<$drive/" "$trace" | sed 's/^[0-9]* *//; s/(.*//' | sort | uniq -c | sort -rn
printf '%7d  in all, on the icon file\n' "$(grep -cF "<$drive/" "$trace")"
