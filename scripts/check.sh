#!/bin/sh
# Builds everything and runs the GPU hardware check.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build/release"
if [ -x "$root/build/release/check/gpucheck" ]; then
  exec "$root/build/release/check/gpucheck" "$@"
fi
echo "Built the stack in build/release; the check program itself is not built yet."
