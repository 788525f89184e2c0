#!/bin/sh
# Runs a command (the page's link) and passes on what it prints; a warning
# among it fails the command, as the compiler's warnings do with
# PIXLOOM_WERROR. wasm-opt's warnings, such as a name in the Asyncify lists
# that matches no function, are only printed, never fatal, without this.
#
#   tools/warnings-fail.sh COMMAND [ARG...]
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" >"$log" 2>&1
status=$?
cat "$log" >&2
[ "$status" -eq 0 ] || exit "$status"
if grep -qi "warning:" "$log"; then
  echo "warnings-fail.sh: the warnings above fail the build (PIXLOOM_WERROR)" >&2
  exit 1
fi
