#!/bin/sh
# make deb: builds the Debian package from a copy of the source tree in
# OUT/src, leaves pixloom_<version>_<arch>.deb in OUT, and runs lintian on it,
# which must report no errors and no warnings.
#
#   tools/build-deb.sh OUT
set -eu
out=${1:-build-deb}
root=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$out"
mkdir -p "$out/src"
out=$(cd "$out" && pwd)
# The tree without build directories, version control or installed tools.
(cd "$root" && tar --exclude-vcs --exclude='./build*' --exclude='./node_modules' -cf - .) | tar -xf - -C "$out/src"
(cd "$out/src" && dpkg-buildpackage -us -uc -b -j"${JOBS:-$(nproc)}") >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log" >&2
  echo "build-deb.sh: the package build failed; the whole log is $out/build.log" >&2
  exit 1
}
deb=$(ls "$out"/pixloom_*.deb)
echo "Built $deb"
# --fail-on warning: an error or a warning fails the check.
lintian --fail-on error,warning --tag-display-limit 0 "$deb"
echo "lintian: no errors, no warnings"
