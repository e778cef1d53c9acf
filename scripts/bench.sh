#!/bin/sh
# scripts/bench.sh [benchmark-program [benchmark options...]]: installs the
# peers the benchmarks compare against, builds build/bench with the
# benchmarks on, and runs the one named (or lists them).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" $(cat "$root/bench/packages.txt")
"$root/scripts/build.sh" "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_BENCH=ON -DZV_BUILD_TESTS=OFF
if [ $# -eq 0 ]; then
  ls "$root/build/bench/bench" | grep '^bench_'
  exit 0
fi
program=$1; shift
exec "$root/build/bench/bench/$program" "$@"
