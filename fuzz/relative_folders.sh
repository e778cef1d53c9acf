#!/bin/sh
# relative_folders.sh <fuzz program> <seed folder>: runs the target a few
# hundred times from a scratch folder with its corpus folders named relative
# to it, as the README's example does. Whatever directory the target
# changes to, it must read every seed (libFuzzer then counts coverage) and
# write the new inputs it finds into the first folder.
set -e
program=$1
seeds=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/new" "$scratch/seeds"
cp "$seeds"/* "$scratch/seeds/"
cd "$scratch"
if ! log=$("$program" -runs=300 -seed=1 new seeds 2>&1); then
  echo "$log" >&2
  exit 1
fi
case "$log" in
  *"INITED cov:"*) ;;
  *) echo "$log" >&2; echo "relative_folders.sh: the seeds in seeds/ were not read" >&2; exit 1 ;;
esac
if [ -z "$(ls new)" ]; then
  echo "relative_folders.sh: no new input reached new/" >&2
  exit 1
fi
