#!/bin/sh
# scripts/build.sh <build-dir> [--target <name> | --configure] [cmake options...]:
# configures (once) and builds everything, or the one target named, or
# nothing (--configure).
# A sanitizer tree (-DZV_SANITIZE=ON) is built by clang, which also builds
# its fuzz targets; the others by the default compiler (g++). A tree that
# another compiler configured is configured anew.
set -e
dir=$1; shift
target=""
configure_only=""
if [ "$1" = "--target" ]; then
  target="--target $2"
  shift 2
elif [ "$1" = "--configure" ]; then
  configure_only=1
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
case " $* " in
  *" -DZV_SANITIZE=ON "*) export CC=clang CXX=clang++ ;;
esac
if [ -n "$CXX" ] && [ -f "$dir/CMakeCache.txt" ]; then
  cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
  if [ "$(basename "$cached")" != "$CXX" ]; then
    echo "build.sh: $dir was configured with $(basename "$cached"); configuring it anew with $CXX" >&2
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles" "$dir/build.ninja"
  fi
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
[ -n "$configure_only" ] || cmake --build "$dir" $target
