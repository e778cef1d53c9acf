#!/bin/sh
# scripts/fuzz.sh [-t seconds] [target...]: builds the fuzz targets in the
# test command's sanitizer tree build/asan (clang, installed when missing)
# and runs each named target, or every one, for the given time (60 seconds
# unless told), one after the other, under the exact-size memory manager.
# New inputs collect in build/fuzz/corpus/<target>, findings in
# build/fuzz/findings/<target>. The exit status is 1 when any target found
# something.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
if [ "$1" = "-t" ]; then
  seconds=$2
  shift 2
fi
"$root/scripts/deps.sh" clang libclang-rt-dev llvm
"$root/scripts/build.sh" "$root/build/asan" --target fuzz_targets -DZV_SANITIZE=ON
programs="$root/build/asan/fuzz"
dir="$root/build/fuzz"

targets="$*"
if [ -z "$targets" ]; then
  targets=$(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
fi
export KVX_MEMMGR_STYLE=slim
found=0
for name in $targets; do
  program="$programs/fuzz_$name"
  if [ ! -x "$program" ]; then
    echo "no fuzz target '$name'" >&2
    exit 2
  fi
  mkdir -p "$dir/corpus/$name" "$dir/findings/$name"
  echo "== $name for $seconds s"
  if ! "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$dir/findings/$name/" "$dir/corpus/$name" "$root/fuzz/corpus/$name"; then
    echo "== $name: a finding, kept in $dir/findings/$name" >&2
    found=1
  fi
done
exit $found
