#!/bin/sh
# tests/ui/check_layers.sh <source root> <folder of the toolkit's archives>
# <folder>...: checks that the UI toolkit's folders, given from the bottom
# up, point down only. An include of a later folder's header, or a symbol
# that a folder's archive needs and a later folder's archive defines, is
# printed and fails the check.
set -eu
root=$1
archives=$2
shift 2
failures=0
rank=0
for folder in "$@"; do
  rank=$((rank + 1))
  eval "rank_$folder=$rank"
done

# Includes: every "ui/<folder>/..." include of a source file, against the
# rank of the file's own folder.
upward=$(cd "$root" && grep -rnoE '#include "ui/[a-z]+/' ui --include='*.h' --include='*.cpp' |
  awk -v order="$*" '
    BEGIN { n = split(order, folders, " "); for (i = 1; i <= n; i++) rank[folders[i]] = i }
    {
      split($0, path, "/"); from = path[2]
      to = $0; sub(/.*#include "ui\//, "", to); sub(/\/.*/, "", to)
      if ((from in rank) && (to in rank) && rank[to] > rank[from])
        print "upward include: " substr($0, 1, index($0, ":") - 1) " includes a header of ui/" to "/"
    }')
if [ -n "$upward" ]; then
  echo "$upward"
  failures=$((failures + $(echo "$upward" | wc -l)))
fi

# Links: the undefined symbols of each archive against the symbols the
# archives of later folders define.
archive_of() { [ "$1" = toolkit ] && echo "$archives/libui.a" || echo "$archives/libui_$1.a"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for folder in "$@"; do
  nm -g --defined-only "$(archive_of "$folder")" | awk 'NF == 3 && $2 ~ /^[TDBRV]$/ { print $3 }' | sort -u >"$tmp/$folder.defined"
  nm -g -u "$(archive_of "$folder")" | awk 'NF == 2 && $1 == "U" { print $2 }' | sort -u >"$tmp/$folder.undefined"
done
for lower in "$@"; do
  eval "lower_rank=\$rank_$lower"
  for upper in "$@"; do
    eval "upper_rank=\$rank_$upper"
    [ "$upper_rank" -gt "$lower_rank" ] || continue
    for symbol in $(comm -12 "$tmp/$lower.undefined" "$tmp/$upper.defined"); do
      echo "upward call: ui/$lower needs $(echo "$symbol" | c++filt) of ui/$upper"
      failures=$((failures + 1))
    done
  done
done
if [ "$failures" -gt 0 ]; then
  echo "$failures references point up the toolkit's folders"
  exit 1
fi
echo "every include and call of the toolkit's folders points down"
