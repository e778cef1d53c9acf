#!/bin/sh
# replay.sh <fuzz program> <folder>...: runs every input in the folders once
# through the libFuzzer program (its mode for single inputs: no fuzzing, no
# new files), in name order; a folder that does not exist holds none. The
# status is the program's, or 2 when there is no input at all.
set -e
program=$1
shift
inputs=$(mktemp)
trap 'rm -f "$inputs"' EXIT
for folder in "$@"; do
  [ -d "$folder" ] && find "$folder" -maxdepth 1 -type f ! -name '.*' -print0
done | sort -z >"$inputs"
if [ ! -s "$inputs" ]; then
  echo "replay.sh: no inputs in $*" >&2
  exit 2
fi
xargs -0 -r "$program" <"$inputs"
