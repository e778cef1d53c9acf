#!/bin/sh
# Builds everything and runs the GPU hardware check. Without arguments it
# runs the log mode into summary.txt in the current folder and prints the
# summary; with arguments it passes them to the check program.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build/release"
program="$root/build/release/check/gpucheck"
if [ $# -gt 0 ]; then
  exec "$program" "$@"
fi
status=0
"$program" -logfile=summary.txt || status=$?
if [ -f summary.txt ]; then
  echo
  cat summary.txt
fi
exit $status
