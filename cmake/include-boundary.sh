#!/bin/sh
# Compiles one source, then refuses it when it took a header of this tree
# from outside the folders it may reach, however the include was spelt:
# from an include root, relative to the source ("../host/..."), through a
# root's link and back out ("editor/../host/..."), or by an absolute path.
#
#   include-boundary.sh SOURCE_ROOT WHO FOLDER... -- COMPILER ARGUMENT...
#
# A header may come from directly inside one of the FOLDERs (relative to
# SOURCE_ROOT; their subfolders are outside), or from outside the source
# tree altogether (the compiler's and the system's headers, which the
# source's own checks govern). WHO names the reach in the message. The
# compiler's dependency list (-MF) says which headers were read.
set -eu

root=$(realpath -e -- "$1")
who=$2
shift 2
folders=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  folders="$folders $1"
  shift
done
[ $# -gt 0 ] || { echo "include-boundary.sh: no -- before the compiler's command" >&2; exit 2; }
shift

depfile=""
object=""
previous=""
for argument in "$@"; do
  case $previous in
  -MF) depfile=$argument ;;
  -o) object=$argument ;;
  esac
  previous=$argument
done
if [ -z "$depfile" ]; then
  echo "include-boundary.sh: the compiler's command asks for no dependency file (-MF), so the headers" \
    "it reads cannot be checked" >&2
  exit 2
fi

"$@"

# The first rule of the dependency file, its continuation lines joined:
# "OBJECT: SOURCE HEADER...", a blank inside a name written as "\ ".
set -f
rule=$(sed -e ':join' -e '/\\$/{N;s/\\\n/ /;b join' -e '}' -e 'q' "$depfile" | sed -e 's/^[^:]*: *//' -e 's/\\ /\x01/g')
set -- $rule
source=$(printf '%s' "$1" | tr '\001' ' ')
shift
set +f

crossed=""
for header in "$@"; do
  header=$(printf '%s' "$header" | tr '\001' ' ')
  real=$(realpath -e -- "$header")
  case $real in
  "$root"/*) ;;
  *) continue ;;
  esac
  relative=${real#"$root"/}
  folder=${relative%/*}
  [ "$folder" != "$relative" ] || folder=.
  allowed=no
  for reach in $folders; do
    [ "$folder" = "$reach" ] && allowed=yes
  done
  [ $allowed = yes ] || crossed="$crossed $relative"
done

if [ -n "$crossed" ]; then
  for relative in $crossed; do
    echo "$source: includes $relative, outside the $who's reach (headers directly in:$folders)" >&2
  done
  [ -z "$object" ] || rm -f -- "$object"
  exit 1
fi
